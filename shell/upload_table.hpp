// Large raw bodies arrive in chunks (several requests in flight are much faster through
// WebKit than one huge request); the chunks are read straight into one buffer per
// upload, which the final request hands to its command. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "config/result.hpp"
#include "shell/ipc_message.hpp"

namespace brevino::shell {

struct UploadBuffer {
  std::unique_ptr<std::uint8_t[]> data;  // not zero-filled
  std::size_t size = 0;
};

class UploadTable {
 public:
  static constexpr std::size_t kMaxTotal = kMaxIpcBodyBytes;
  static constexpr std::size_t kMaxUploads = 16;
  static constexpr std::int64_t kExpiryMs = 120'000;

  // The place for the chunk [offset, offset + length) of upload `id` of `total` bytes,
  // made on its first chunk. `owner` ties an upload to one web view.
  Result<std::span<std::uint8_t>> chunk_target(const std::string& owner, const std::string& id, std::size_t total,
                                               std::size_t offset, std::size_t length, std::int64_t now_ms);
  // Records that the chunk at `offset` arrived whole.
  Status chunk_received(const std::string& owner, const std::string& id, std::size_t offset, std::size_t length);
  // Drops an upload (a chunk failed).
  void drop(const std::string& owner, const std::string& id);
  // Takes a complete upload out of the table.
  Result<std::shared_ptr<const UploadBuffer>> take(const std::string& owner, const std::string& id);
  std::size_t size() const { return uploads_.size(); }

 private:
  struct Upload {
    std::shared_ptr<UploadBuffer> buffer;
    std::map<std::size_t, std::size_t> chunks;  // offset -> length, received or being read
    std::size_t received = 0;
    std::int64_t touched_ms = 0;
  };
  void expire(std::int64_t now_ms);
  std::map<std::pair<std::string, std::string>, Upload> uploads_;
};

}  // namespace brevino::shell
