// Large raw bodies arrive in chunks (several requests in flight are much faster through
// WebKit than one huge request); each upload's chunks are written at their places in a
// temporary file (see body_file.hpp), which the final request hands to its command.
// A streamed upload (a take written while it is made) has no size until its final
// request: its writes come at any place up to a step past what it holds, and it declares
// what it has written and a step more, renewed as it grows. What the uploads declare is
// counted against one bound and against each disk's free space (upload_room.hpp). Every
// upload belongs to the page that began it: when that page goes (its web process lost,
// its view's next document committed) drop_owner closes them all at once. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/result.hpp"
#include "shell/files/body_file.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/ipc/upload_room.hpp"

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
  // A streamed one waits for its save dialog; its page going drops it at once all the same.
  static constexpr std::int64_t kStreamExpiryMs = 3'600'000;
  // What a streamed upload declares ahead of its furthest byte: a minute and a half of a take.
  // A write may also end at most this far past the bytes it holds: a muxer writes at its
  // places, a little ahead of them at most (room left for a header) or over its head, so
  // that what an upload declares follows what it holds, not the offsets a page names.
  static constexpr std::size_t kStreamStep = std::size_t{16} << 20;
  // How many ids of a page that went are remembered, so that a late request cannot begin them anew.
  static constexpr std::size_t kMaxRetired = 256;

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
  // The file for [offset, offset + length) of streamed upload `id` (at most one chunk's
  // bytes, ending at most kStreamStep past the bytes it holds), made on its first write;
  // confirmed with stream_received.
  Result<std::shared_ptr<BodyFile>> stream_target(const std::string& owner, const std::string& id, std::size_t offset,
                                                  std::size_t length, std::int64_t now_ms);
  // `whole`: the write came whole, else it failed and its bytes do not count as there.
  Status stream_received(const std::string& owner, const std::string& id, std::size_t offset, std::size_t length,
                         bool whole = true);
  // Takes a streamed upload out, ended at `length`: every byte before it must have come.
  Result<std::shared_ptr<const BodyFile>> take_stream(const std::string& owner, const std::string& id,
                                                      std::size_t length);
  // Drops an upload (a chunk failed); its file goes when no one holds it any more.
  void drop(const std::string& owner, const std::string& id);
  // Drops every upload of `owner`, whose page is gone: their room and slots are free at once,
  // their files close when no write still being read holds them. Such a write's confirmation
  // then fails, and no later request can begin one of those ids again.
  void drop_owner(const std::string& owner);
  // Takes a complete upload out of the table.
  Result<std::shared_ptr<const BodyFile>> take(const std::string& owner, const std::string& id);
  // Drops the uploads idle for longer than kExpiryMs.
  void expire(std::int64_t now_ms);
  // When the next upload falls idle for good, if there is one.
  std::optional<std::int64_t> next_expiry_ms() const;
  std::size_t size() const { return uploads_.size(); }
  // The bytes the uploads declare.
  std::size_t held() const { return held_; }

 private:
  struct Upload {
    std::shared_ptr<BodyFile> file;
    std::map<std::size_t, bool> chunks;  // offset -> received whole (else being read)
    std::size_t received = 0;
    std::int64_t touched_ms = 0;
    std::size_t declared = 0;
    // A streamed one: the runs of bytes that came (start -> end, apart), and the writes being read.
    bool streamed = false;
    std::map<std::size_t, std::size_t> covered;
    std::size_t writing = 0;
    std::size_t stored() const;
  };
  using Key = std::pair<std::string, std::string>;
  void erase(std::map<Key, Upload>::iterator it);
  bool retired(const Key& key) const;
  // The uploads but `except`, as the room rule counts them.
  std::vector<HeldUpload> others(const Upload* except) const;
  Status admit(std::uint64_t device, std::uint64_t free, std::size_t wanted, const Upload* except) const;
  std::size_t chunk_;
  std::vector<std::string> folders_;
  std::size_t held_limit_;
  std::size_t held_ = 0;
  std::map<Key, Upload> uploads_;
  std::set<Key> retired_;
  std::deque<Key> retired_order_;
};

}  // namespace brevino::shell
