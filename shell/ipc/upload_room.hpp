// Whether an upload may declare more bytes: every open upload's declared bytes count
// against one bound for the whole program, and a file system must have free what the
// open uploads on it may still write, besides what is asked, so that a chunk already
// admitted never meets a full disk because of another upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "config/result.hpp"

namespace brevino::shell {

struct HeldUpload {
  std::uint64_t device = 0;  // the file system its file is on
  std::size_t declared = 0;  // what it may grow to
  std::size_t stored = 0;    // what of it is on the disk already
};

// `wanted` more bytes declared on `device`, which has `free` bytes free, beside `open`.
Status room_for(std::uint64_t device, std::uint64_t free, std::size_t wanted, std::span<const HeldUpload> open,
                std::size_t bound);

}  // namespace brevino::shell
