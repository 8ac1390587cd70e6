/*
 * Holds a request body in a temporary file without a name. make tries each folder in turn: it
 * creates the folder if missing, opens an O_TMPFILE file or a named file removed at once, and
 * checks free space, through the caller's room check or against the size, joining every folder's
 * failure into one error. A fixed body takes chunks only inside its size; a growing one extends
 * size_ to its furthest chunk until cut fixes it. load reads the whole file back into one buffer.
 */
#include "shell/files/body_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "shell/files/temp_name.hpp"
#include "shell/files/unique_fd.hpp"

namespace brevino::shell {
namespace {

// Bytes pass through a buffer this small on their way in and out.
constexpr std::size_t kStep = std::size_t{256} << 10;

std::string reason(int err) { return std::strerror(err); }

// Makes `folder` and its parents as needed, private to the user.
bool make_folder(const std::string& folder) {
  // Each prefix ending before a slash, then the whole path, is made in turn: for "/a/b", "/a" then
  // "/a/b"; an existing part is no failure.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  // A path that exists but is no folder sets errno so the caller's message gives that reason.
  if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
  return S_ISDIR(st.st_mode);
}

// A file without a name in `dir`, or, where the file system cannot make one, a named file
// whose name goes at once (it can then never be linked, so it is never given the user's
// umask either: only its owner may read it).
Result<UniqueFd> open_unnamed(int dir) {
  // Any failure here falls back to named files below.
  UniqueFd fd(::openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666));
  if (fd) return fd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temp_name(".brevino-body-", "");
    // O_EXCL and O_NOFOLLOW refuse an existing name or link; a taken name draws a new one, up to
    // 16 times.
    fd.adopt(::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno == EEXIST) continue;
      return make_error(reason(errno));
    }
    // If the name cannot be removed, the file is closed and removal tried once more, so no named
    // file is handed out.
    if (::unlinkat(dir, name.c_str(), 0) != 0) {
      const int err = errno;
      fd.reset();
      ::unlinkat(dir, name.c_str(), 0);
      return make_error("its temporary name cannot be removed (" + reason(err) + ")");
    }
    return fd;
  }
  return make_error("no temporary name is free");
}

Result<std::uint64_t> free_on(int fd) {
  struct statvfs room {};
  if (::fstatvfs(fd, &room) != 0) return make_error("its free space is unknown (" + reason(errno) + ")");
  // Space open to unprivileged users: available blocks times the fragment size.
  return static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
}

struct Opened {
  UniqueFd fd;
  std::uint64_t device = 0;
};

Result<Opened> open_in(const std::string& folder, std::size_t size, const BodyFile::RoomCheck& room) {
  if (folder.empty() || folder.front() != '/') return make_error("not an absolute folder");
  if (!make_folder(folder)) return make_error(reason(errno));
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return make_error(reason(errno));
  auto fd = open_unnamed(dir.get());
  if (!fd) return fd.error();
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return make_error(reason(errno));
  // Better told now than at the last chunk of a long take.
  if (auto free = free_on(fd->get()); free) {
    if (room) {
      // A caller's room check replaces the size test and gets the device and the free bytes.
      if (auto ok = room(st.st_dev, *free); !ok) return ok.error();
    } else if (*free < size) {
      return make_error("not enough free space");
    }
  }
  return Opened{std::move(fd).value(), static_cast<std::uint64_t>(st.st_dev)};
}

}  // namespace

Result<std::shared_ptr<BodyFile>> BodyFile::make(const std::vector<std::string>& folders, std::size_t size,
                                                 const RoomCheck& room, bool growing) {
  std::string why;
  for (const auto& folder : folders) {
    auto opened = open_in(folder, size, room);
    if (opened) return std::shared_ptr<BodyFile>(new BodyFile(opened->fd.release(), size, opened->device, growing));
    // e.g. "/a: not enough free space; /b: Permission denied".
    why += (why.empty() ? "" : "; ") + folder + ": " + opened.error().message;
  }
  return make_error("no temporary file can hold a body of " +
                    (growing ? std::string("growing") : std::to_string(size)) + " bytes (" +
                    (why.empty() ? "no folder for it" : why) + ")");
}

Result<std::shared_ptr<BodyFile>> BodyFile::create(const std::vector<std::string>& folders, std::size_t size,
                                                   const RoomCheck& room) {
  return make(folders, size, room, false);
}

Result<std::shared_ptr<BodyFile>> BodyFile::create_growing(const std::vector<std::string>& folders,
                                                           const RoomCheck& room) {
  return make(folders, 0, room, true);
}

Result<std::uint64_t> BodyFile::free_bytes() const { return free_on(fd_); }

Status BodyFile::cut(std::size_t size) {
  if (!growing_) return make_error("invalid upload: the body's size is fixed");
  // A growing body may be cut only at or below its furthest written byte; afterwards it is fixed,
  // so later chunks must fit inside it.
  if (size > size_) return make_error("invalid upload: the body ends before " + std::to_string(size) + " bytes");
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return make_error("invalid upload: cannot end the body (" + reason(errno) + ")");
  }
  size_ = size;
  growing_ = false;
  return ok_status();
}

BodyFile::~BodyFile() { ::close(fd_); }

Status BodyFile::fill(std::size_t offset, std::size_t length, const Reader& read) {
  const auto wrong_length = [] { return make_error("invalid upload: the chunk does not have its announced length"); };
  // Fixed: the chunk must lie inside size_, e.g. size_ 100, offset 90, length 20 fails as 20 > 10.
  // Growing: only offset plus length must not overflow.
  if (growing_ ? offset > SIZE_MAX - length : offset > size_ || length > size_ - offset)
    return make_error("invalid upload: chunk out of range");
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kStep]);
  if (!buffer) return make_error("invalid upload: out of memory");
  std::size_t done = 0;
  while (done < length) {
    const std::size_t want = std::min(kStep, length - done);
    auto got = read({buffer.get(), want});
    if (!got) return got.error();
    // A zero read before length is reached, or more than asked for, means the chunk does not match
    // its length.
    if (*got == 0 || *got > want) return wrong_length();
    for (std::size_t put = 0; put < *got;) {
      const ssize_t n = ::pwrite(fd_, buffer.get() + put, *got - put, static_cast<off_t>(offset + done + put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return make_error("invalid upload: cannot store the chunk (" + reason(n < 0 ? errno : EIO) + ")");
      put += static_cast<std::size_t>(n);
    }
    done += *got;
  }
  // One more read must give nothing, so a chunk longer than announced is refused.
  std::uint8_t extra = 0;
  auto more = read({&extra, 1});
  if (!more) return more.error();
  if (*more != 0) return wrong_length();
  // Chunks may arrive in any order; size_ follows the end of the furthest one.
  if (growing_) size_ = std::max(size_, offset + length);
  return ok_status();
}

Result<std::shared_ptr<const BodyBuffer>> BodyFile::load() const {
  auto body = std::make_shared<BodyBuffer>();
  // At least one byte, so an empty body still gets a non-null buffer.
  body->data.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size_, 1)]);
  if (!body->data) return make_error("invalid IPC body: not enough memory for it");
  for (std::size_t done = 0; done < size_;) {
    // Reads at most 8 MiB (kStep times 32) per call.
    const ssize_t n =
        ::pread(fd_, body->data.get() + done, std::min(size_ - done, kStep * 32), static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A zero read before size_ means the file is shorter than its recorded size.
    if (n <= 0) return make_error("cannot read the request body back (" + reason(n < 0 ? errno : EIO) + ")");
    done += static_cast<std::size_t>(n);
  }
  body->size = size_;
  return std::shared_ptr<const BodyBuffer>(std::move(body));
}

}  // namespace brevino::shell
