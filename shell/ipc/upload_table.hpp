// Large raw bodies arrive in chunks (several requests in flight are much faster through
// WebKit than one huge request); each upload's chunks are written at their places in a
// temporary file (see body_file.hpp), which the final request hands to its command.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/result.hpp"
#include "shell/files/body_file.hpp"
#include "shell/ipc/ipc_message.hpp"

namespace brevino::shell {

class UploadTable {
 public:
  // No upload is larger than the largest body a command takes, and all of them together
  // hold no more than that either (on the disk: their files are as large as announced).
  static constexpr std::size_t kMaxTotal = kMaxIpcBodyBytes;
  static constexpr std::size_t kMaxHeld = kMaxIpcBodyBytes;
  static constexpr std::size_t kMaxUploads = 16;
  // An upload no chunk has reached for this long is dropped.
  static constexpr std::int64_t kExpiryMs = 120'000;

  // Chunks of `chunk` bytes each (the last one shorter), at offsets that are multiples of
  // it; the uploads together hold at most `held_limit` bytes, each in a file in the first
  // of `folders` that can take it.
  UploadTable(std::size_t chunk, std::vector<std::string> folders, std::size_t held_limit = kMaxHeld);

  // The file for the chunk [offset, offset + length) of upload `id` of `total` bytes,
  // made on its first chunk. `owner` ties an upload to one web view. The caller fills
  // that range of it, then confirms with chunk_received, or drops the upload.
  Result<std::shared_ptr<BodyFile>> chunk_target(const std::string& owner, const std::string& id, std::size_t total,
                                                 std::size_t offset, std::size_t length, std::int64_t now_ms);
  // Records that the chunk at `offset` arrived whole.
  Status chunk_received(const std::string& owner, const std::string& id, std::size_t offset, std::size_t length);
  // Drops an upload (a chunk failed); its file goes when no one holds it any more.
  void drop(const std::string& owner, const std::string& id);
  // Takes a complete upload out of the table.
  Result<std::shared_ptr<const BodyFile>> take(const std::string& owner, const std::string& id);
  // Drops the uploads idle for longer than kExpiryMs.
  void expire(std::int64_t now_ms);
  // When the next upload falls idle for good, if there is one.
  std::optional<std::int64_t> next_expiry_ms() const;
  std::size_t size() const { return uploads_.size(); }
  // The bytes the uploads hold.
  std::size_t held() const { return held_; }

 private:
  struct Upload {
    std::shared_ptr<BodyFile> file;
    std::map<std::size_t, bool> chunks;  // offset -> received whole (else being read)
    std::size_t received = 0;
    std::int64_t touched_ms = 0;
  };
  using Key = std::pair<std::string, std::string>;
  void erase(std::map<Key, Upload>::iterator it);
  std::size_t chunk_;
  std::vector<std::string> folders_;
  std::size_t held_limit_;
  std::size_t held_ = 0;
  std::map<Key, Upload> uploads_;
};

}  // namespace brevino::shell
