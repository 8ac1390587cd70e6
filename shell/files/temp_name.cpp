#include "shell/files/temp_name.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace brevino::shell {

std::string temp_name(std::string_view prefix, std::string_view suffix) {
  std::array<unsigned char, 8> random{};
  if (getrandom(random.data(), random.size(), GRND_NONBLOCK) != static_cast<ssize_t>(random.size())) {
    // Names must still differ when the random source is not ready yet; O_EXCL settles the rest.
    static std::atomic<unsigned> counter{0};
    const auto seed = static_cast<unsigned long>(::getpid()) ^ (++counter * 2654435761u);
    std::memcpy(random.data(), &seed, std::min(sizeof seed, random.size()));
  }
  std::string out(prefix);
  for (unsigned char b : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out.append(suffix);
}

}  // namespace brevino::shell
