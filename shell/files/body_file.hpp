// Raw request bodies: bytes in memory, or, for a large chunked upload, an unnamed
// temporary file that holds them, so a recorded video is in no buffer of the shell's on
// its way to the disk. That file is in the cache folder, else in the system's temporary
// folder, which is often in memory (tmpfs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/result.hpp"

namespace brevino::shell {

struct BodyBuffer {
  std::unique_ptr<std::uint8_t[]> data;  // not zero-filled
  std::size_t size = 0;
};

// A body of a known size in a file nobody else can reach: written at offsets through a
// small buffer and never mapped, so none of it is resident in the process; gone with its
// descriptor, even when the process is killed.
class BodyFile {
 public:
  // In the first of `folders` (made when missing) that has room for `size` bytes: a file
  // without a name (O_TMPFILE), else one whose name is removed at once.
  static Result<std::shared_ptr<BodyFile>> create(const std::vector<std::string>& folders, std::size_t size);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  int fd() const { return fd_; }
  std::size_t size() const { return size_; }

  // Reads at most its span's size into it and returns the count; fewer only at the end.
  using Reader = std::function<Result<std::size_t>(std::span<std::uint8_t>)>;
  // Stores [offset, offset + length) from `read`, which must give exactly `length` bytes
  // and then end.
  Status fill(std::size_t offset, std::size_t length, const Reader& read);
  // The whole body in memory, for a command that needs its bytes.
  Result<std::shared_ptr<const BodyBuffer>> load() const;

 private:
  BodyFile(int fd, std::size_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::size_t size_;
};

}  // namespace brevino::shell
