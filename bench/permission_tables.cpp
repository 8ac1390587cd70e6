// Cost of the permission tables at start: reading the 14 manifests and resolving the window's
// capability, as the context thread does once. Prints the median and the slowest of N builds.
// Usage: build/bench/permission-tables [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/capability.hpp"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  std::vector<double> ms;
  std::size_t commands = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto authority = brevino::config::build_permission_authority();
    const auto end = std::chrono::steady_clock::now();
    if (!authority) {
      std::fprintf(stderr, "%s\n", authority.error().message.c_str());
      return 1;
    }
    commands = authority->capability.allowed_commands.size();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("permission tables (%zu allowed commands): median %.3f ms, slowest %.3f ms over %d builds\n", commands,
              ms[ms.size() / 2], ms.back(), runs);
  return 0;
}
