/*
 * Keeps chunked uploads in progress, keyed by (owner, id). chunk_target checks a chunk, creates
 * the upload's buffer on its first chunk, reserves the chunk's byte range and returns where its
 * bytes go; chunk_received credits those bytes once they are in, and take hands the buffer over
 * only when the credited bytes equal the total. drop discards an upload, and uploads idle past
 * kExpiryMs are removed only when a new upload is about to be created.
 */
#include "shell/upload_table.hpp"

#include <iterator>

namespace brevino::shell {

void UploadTable::expire(std::int64_t now_ms) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    // Example: an upload touched at 1000 is removed at now 121001, not at 121000.
    if (now_ms - it->second.touched_ms > kExpiryMs)
      it = uploads_.erase(it);
    else
      ++it;
  }
}

Result<std::span<std::uint8_t>> UploadTable::chunk_target(const std::string& owner, const std::string& id,
                                                          std::size_t total, std::size_t offset, std::size_t length,
                                                          std::int64_t now_ms) {
  if (id.empty() || id.size() > 64) return make_error("invalid upload: bad id");
  if (total == 0 || total > kMaxTotal) return make_error("invalid upload: bad total size");
  // offset < total is checked first so total - offset cannot wrap, and comparing with it avoids
  // overflowing offset + length.
  if (length == 0 || offset >= total || length > total - offset)
    return make_error("invalid upload: chunk out of range");
  const auto key = std::make_pair(owner, id);
  auto it = uploads_.find(key);
  if (it == uploads_.end()) {
    expire(now_ms);
    // Expiry runs first so stale uploads free their slots before the count is checked.
    if (uploads_.size() >= kMaxUploads) return make_error("invalid upload: too many uploads at once");
    Upload up;
    up.buffer = std::make_shared<UploadBuffer>();
    // A total up to kMaxTotal that cannot be allocated gives an error instead of throwing.
    up.buffer->data.reset(new (std::nothrow) std::uint8_t[total]);
    if (!up.buffer->data) return make_error("invalid upload: out of memory");
    up.buffer->size = total;
    it = uploads_.emplace(key, std::move(up)).first;
  }
  Upload& up = it->second;
  if (up.buffer->size != total) return make_error("invalid upload: total size changed");
  // No overlap with a chunk already there.
  auto next = up.chunks.lower_bound(offset);
  // The first chunk at or after offset must start at or past offset + length, and the one before
  // must end at or before offset. Example: with [0,100) and [200,300), a chunk at 100 of length
  // 100 fits; one at 150 of length 60 overlaps the next.
  if (next != up.chunks.end() && next->first < offset + length) return make_error("invalid upload: overlapping chunk");
  if (next != up.chunks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second > offset) return make_error("invalid upload: overlapping chunk");
  }
  up.chunks.emplace(offset, length);
  // Only reserving a chunk refreshes the idle time; chunk_received does not.
  up.touched_ms = now_ms;
  return std::span<std::uint8_t>(up.buffer->data.get() + offset, length);
}

Status UploadTable::chunk_received(const std::string& owner, const std::string& id, std::size_t offset,
                                   std::size_t length) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end()) return make_error("invalid upload: unknown id");
  auto c = it->second.chunks.find(offset);
  if (c == it->second.chunks.end() || c->second != length) return make_error("invalid upload: unknown chunk");
  it->second.received += length;
  return ok_status();
}

void UploadTable::drop(const std::string& owner, const std::string& id) { uploads_.erase({owner, id}); }

Result<std::shared_ptr<const UploadBuffer>> UploadTable::take(const std::string& owner, const std::string& id) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end()) return make_error("invalid upload: unknown id");
  if (it->second.received != it->second.buffer->size) {
    // An incomplete upload is erased too, so a take ends the upload either way.
    uploads_.erase(it);
    return make_error("invalid upload: incomplete body");
  }
  // Shared ownership keeps the bytes alive for the command after the table entry is gone.
  std::shared_ptr<const UploadBuffer> buffer = std::move(it->second.buffer);
  uploads_.erase(it);
  return buffer;
}

}  // namespace brevino::shell
