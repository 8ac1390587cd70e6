#include "shell/plugins/atomic_write.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace brevino::shell::plugins {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports the close's own failure (a late write error shows there).
  int close_checked() {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The temporary files of the writes under way, by full path, and whether writing has
// been given up because the program ends.
struct Pending {
  std::mutex mutex;
  std::set<std::string> paths;
  std::atomic<bool> abandoned{false};
};

Pending& pending() {
  static Pending* p = new Pending();  // never destroyed: a write may still run while the process ends
  return *p;
}

// Removes the temporary file unless the rename took it, and keeps it listed meanwhile.
class TempName {
 public:
  TempName(int dir, std::string name, std::string full) : dir_(dir), name_(std::move(name)), full_(std::move(full)) {
    std::lock_guard lock(pending().mutex);
    pending().paths.insert(full_);
  }
  ~TempName() {
    if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    std::lock_guard lock(pending().mutex);
    pending().paths.erase(full_);
  }
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  const std::string& name() const { return name_; }
  void release() { name_.clear(); }

 private:
  int dir_;
  std::string name_;
  std::string full_;
};

// Written in steps, so that a write given up stops soon.
constexpr std::size_t kWriteStep = std::size_t{8} << 20;

bool abandoned() { return pending().abandoned.load(std::memory_order_acquire); }

Error failure(const std::string& path, const std::string& what, int err) {
  return make_error("cannot write \"" + path + "\": " + what + " (" + std::strerror(err) + ")");
}

// A short fixed-length name, so a target name near the length limit still has room.
std::string temp_name() {
  std::array<unsigned char, 8> random{};
  if (getrandom(random.data(), random.size(), GRND_NONBLOCK) != static_cast<ssize_t>(random.size())) {
    static unsigned counter = 0;
    const auto seed = static_cast<unsigned long>(::getpid()) ^ (++counter * 2654435761u);
    std::memcpy(random.data(), &seed, std::min(sizeof seed, random.size()));
  }
  std::string out = ".brevino-";
  for (unsigned char b : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out + ".part";
}

}  // namespace

void abandon_writes() {
  auto& p = pending();
  p.abandoned.store(true, std::memory_order_release);
  std::lock_guard lock(p.mutex);
  for (const auto& path : p.paths) ::unlink(path.c_str());
}

void allow_writes_again() { pending().abandoned.store(false, std::memory_order_release); }

Status write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (abandoned()) return failure(path, "the program is closing", ECANCELED);
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size())
    return make_error("cannot write \"" + path + "\": not an absolute file path");
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);

  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    const int err = errno;
    if (err == ENOENT) return failure(path, "the folder \"" + folder + "\" does not exist", err);
    if (err == ENOTDIR) return failure(path, "\"" + folder + "\" is not a folder", err);
    return failure(path, "the folder \"" + folder + "\" cannot be opened", err);
  }
  struct stat existing {};
  const bool exists = ::fstatat(dir.get(), name.c_str(), &existing, 0) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return failure(path, "it is a folder", EISDIR);

  Fd file;
  std::string tmp;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    tmp = temp_name();
    file.adopt(::openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file && errno != EEXIST) return failure(path, "the folder \"" + folder + "\" is not writable", errno);
  }
  if (!file) return failure(path, "no temporary name is free", EEXIST);
  TempName guard(dir.get(), tmp, (folder == "/" ? "" : folder) + "/" + tmp);

  // Overwriting a chosen file keeps its permissions.
  if (exists && ::fchmod(file.get(), existing.st_mode & 07777) != 0)
    return failure(path, "cannot set the permissions", errno);

  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    if (abandoned()) return failure(path, "the program is closing", ECANCELED);
    const ssize_t n = ::write(file.get(), at, std::min(left, kWriteStep));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(path, "writing failed", errno);
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0) return failure(path, "flushing to the disk failed", errno);
  if (abandoned()) return failure(path, "the program is closing", ECANCELED);
  if (file.close_checked() != 0) return failure(path, "closing failed", errno);
  if (::renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) return failure(path, "renaming failed", errno);
  guard.release();
  ::fsync(dir.get());  // the new name itself; some file systems cannot, which is no failure
  return ok_status();
}

}  // namespace brevino::shell::plugins
