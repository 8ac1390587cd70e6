#include "shell/files/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "shell/files/temp_name.hpp"
#include "shell/files/unique_fd.hpp"

namespace brevino::shell::plugins {
namespace {

using Fd = UniqueFd;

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
// What a plain copy reads at a time.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;

bool abandoned() { return pending().abandoned.load(std::memory_order_acquire); }

Error failure(const std::string& path, const std::string& what, int err) {
  return make_error("cannot write \"" + path + "\": " + what + " (" + std::strerror(err) + ")");
}

Error closing(const std::string& path) { return failure(path, "the program is closing", ECANCELED); }

std::string part_name() { return temp_name(".brevino-", ".part"); }

// The target's folder, open, and what stands at its name now.
struct Target {
  std::string path, folder, name;
  Fd dir;
  struct stat dir_stat {};
  bool exists = false;
  struct stat existing {};
  std::string full(const std::string& entry) const { return (folder == "/" ? "" : folder) + "/" + entry; }
};

Result<Target> open_target(const std::string& path) {
  if (abandoned()) return closing(path);
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size())
    return make_error("cannot write \"" + path + "\": not an absolute file path");
  Target t;
  t.path = path;
  t.folder = slash == 0 ? "/" : path.substr(0, slash);
  t.name = path.substr(slash + 1);
  t.dir.adopt(::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!t.dir) {
    const int err = errno;
    if (err == ENOENT) return failure(path, "the folder \"" + t.folder + "\" does not exist", err);
    if (err == ENOTDIR) return failure(path, "\"" + t.folder + "\" is not a folder", err);
    return failure(path, "the folder \"" + t.folder + "\" cannot be opened", err);
  }
  if (::fstat(t.dir.get(), &t.dir_stat) != 0) return failure(path, "the folder cannot be read", errno);
  t.exists = ::fstatat(t.dir.get(), t.name.c_str(), &t.existing, 0) == 0;
  if (t.exists && S_ISDIR(t.existing.st_mode)) return failure(path, "it is a folder", EISDIR);
  return t;
}

// The last steps of every write: the data reaches the disk, then the temporary file takes
// the target's name.
Status put_in_place(const Target& t, Fd& file, TempName& guard) {
  if (::fsync(file.get()) != 0) return failure(t.path, "flushing to the disk failed", errno);
  if (abandoned()) return closing(t.path);
  if (file.close_checked() != 0) return failure(t.path, "closing failed", errno);
  if (::renameat(t.dir.get(), guard.name().c_str(), t.dir.get(), t.name.c_str()) != 0)
    return failure(t.path, "renaming failed", errno);
  guard.release();
  ::fsync(t.dir.get());  // the new name itself; some file systems cannot, which is no failure
  return ok_status();
}

// A new temporary file beside the target, filled by `fill`, then put in place.
Status write_through_part(const Target& t, const std::function<Status(int)>& fill) {
  Fd file;
  std::string tmp;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    tmp = part_name();
    file.adopt(::openat(t.dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file && errno != EEXIST) return failure(t.path, "the folder \"" + t.folder + "\" is not writable", errno);
  }
  if (!file) return failure(t.path, "no temporary name is free", EEXIST);
  TempName guard(t.dir.get(), tmp, t.full(tmp));

  // Overwriting a chosen file keeps its permissions.
  if (t.exists && ::fchmod(file.get(), t.existing.st_mode & 07777) != 0)
    return failure(t.path, "cannot set the permissions", errno);
  if (auto st = fill(file.get()); !st) return st;
  return put_in_place(t, file, guard);
}

// Copies `size` bytes of `source` from its start, in the kernel where it can, else through
// a small buffer.
Status copy_into(const std::string& path, int source, std::size_t size, int out) {
  bool kernel = true;
  std::unique_ptr<std::uint8_t[]> buffer;
  for (std::size_t done = 0; done < size;) {
    if (abandoned()) return closing(path);
    const std::size_t step = std::min(size - done, kWriteStep);
    if (kernel) {
      loff_t from = static_cast<loff_t>(done);
      const ssize_t n = ::copy_file_range(source, &from, out, nullptr, step, 0);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Not across these file systems, or not here at all: the plain way.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
      if (n == 0) return failure(path, "the body is shorter than its size", EIO);
      return failure(path, "writing failed", errno);
    }
    if (!buffer) buffer.reset(new (std::nothrow) std::uint8_t[kCopyBuffer]);
    if (!buffer) return failure(path, "no memory to copy through", ENOMEM);
    const ssize_t got = ::pread(source, buffer.get(), std::min(step, kCopyBuffer), static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure(path, "reading the body failed", errno);
    if (got == 0) return failure(path, "the body is shorter than its size", EIO);
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = ::write(out, buffer.get() + put, static_cast<std::size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure(path, "writing failed", errno);
      put += n;
    }
    done += static_cast<std::size_t>(got);
  }
  return ok_status();
}

// Gives a file without a name the temporary name beside the target, when both are on one
// file system (and one mount): the bytes then never move. False when it cannot be done.
bool link_in(const Target& t, int source, const struct stat& source_stat, std::string& tmp) {
  if (source_stat.st_dev != t.dir_stat.st_dev || source_stat.st_nlink != 0) return false;
  // As a new file there would be: its group from a folder that passes its own on.
  if ((t.dir_stat.st_mode & S_ISGID) && source_stat.st_gid != t.dir_stat.st_gid &&
      ::fchown(source, static_cast<uid_t>(-1), t.dir_stat.st_gid) != 0)
    return false;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", source);
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = part_name();
    if (::linkat(AT_FDCWD, proc, t.dir.get(), tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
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
  auto target = open_target(path);
  if (!target) return target.error();
  return write_through_part(*target, [&](int file) -> Status {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      if (abandoned()) return closing(path);
      const ssize_t n = ::write(file, at, std::min(left, kWriteStep));
      if (n < 0) {
        if (errno == EINTR) continue;
        return failure(path, "writing failed", errno);
      }
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    return ok_status();
  });
}

Status write_file_atomically(const std::string& path, int source, std::size_t size) {
  auto target = open_target(path);
  if (!target) return target.error();
  struct stat source_stat {};
  if (::fstat(source, &source_stat) != 0) return failure(path, "the body cannot be read", errno);
  if (!S_ISREG(source_stat.st_mode) || static_cast<std::size_t>(source_stat.st_size) != size)
    return failure(path, "the body is not whole", EIO);
  // The link needs the file's own descriptor for the last steps; a copy of it serves.
  Fd linked(::fcntl(source, F_DUPFD_CLOEXEC, 0));
  std::string tmp;
  if (linked && link_in(*target, source, source_stat, tmp)) {
    TempName guard(target->dir.get(), tmp, target->full(tmp));
    // Overwriting a chosen file keeps its permissions; a new one has what the umask leaves.
    if (target->exists && ::fchmod(linked.get(), target->existing.st_mode & 07777) != 0)
      return failure(path, "cannot set the permissions", errno);
    return put_in_place(*target, linked, guard);
  }
  return write_through_part(*target, [&](int file) { return copy_into(path, source, size, file); });
}

}  // namespace brevino::shell::plugins
