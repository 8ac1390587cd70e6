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
  // Whether a file system (its device, its free bytes) has room for the body; the error says why not.
  using RoomCheck = std::function<Status(std::uint64_t device, std::uint64_t free)>;
  // In the first of `folders` (made when missing) that has room for `size` bytes (by
  // `room`, else by the free space alone): a file without a name (O_TMPFILE), else one
  // whose name is removed at once.
  static Result<std::shared_ptr<BodyFile>> create(const std::vector<std::string>& folders, std::size_t size,
                                                  const RoomCheck& room = {});
  // A body whose size is not known yet: it grows to where its furthest write ends.
  static Result<std::shared_ptr<BodyFile>> create_growing(const std::vector<std::string>& folders,
                                                          const RoomCheck& room);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  int fd() const { return fd_; }
  std::size_t size() const { return size_; }
  std::uint64_t device() const { return device_; }
  bool growing() const { return growing_; }
  // The bytes free on its file system now.
  Result<std::uint64_t> free_bytes() const;

  // Reads at most its span's size into it and returns the count; fewer only at the end.
  using Reader = std::function<Result<std::size_t>(std::span<std::uint8_t>)>;
  // Stores [offset, offset + length) from `read`, which must give exactly `length` bytes
  // and then end.
  Status fill(std::size_t offset, std::size_t length, const Reader& read);
  // A growing body ends at `size`, which its writes have reached: it is of a known size from then on.
  Status cut(std::size_t size);
  // The whole body in memory, for a command that needs its bytes.
  Result<std::shared_ptr<const BodyBuffer>> load() const;

 private:
  BodyFile(int fd, std::size_t size, std::uint64_t device, bool growing)
      : fd_(fd), size_(size), device_(device), growing_(growing) {}
  static Result<std::shared_ptr<BodyFile>> make(const std::vector<std::string>& folders, std::size_t size,
                                                const RoomCheck& room, bool growing);
  int fd_;
  std::size_t size_;
  std::uint64_t device_;
  bool growing_;
};

}  // namespace brevino::shell
