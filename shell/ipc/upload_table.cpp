/*
 * Keeps the table of in-flight uploads, keyed by page and id, and their temporary files. A chunked
 * upload is made on its first chunk_target call, which reserves its whole total against the bound
 * and the disk; each chunk is then confirmed by chunk_received and the whole file handed out by
 * take. A streamed upload is made on its first stream_target call and reserves room a step at a
 * time as its writes reach further; stream_received records or undoes the written runs, and
 * take_stream ends it at a length. Every removal goes through erase, so held_ always equals the
 * sum of what the listed uploads declare.
 */
#include "shell/ipc/upload_table.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

namespace brevino::shell {

// A chunk size of zero becomes 1, so the offset % chunk_ check in chunk_target never divides by
// zero.
UploadTable::UploadTable(std::size_t chunk, std::vector<std::string> folders, std::size_t held_limit)
    : chunk_(std::max<std::size_t>(chunk, 1)), folders_(std::move(folders)), held_limit_(held_limit) {}

namespace {

// Streamed uploads get the longer idle time, since they wait on a dialog rather than on chunks.
std::int64_t expiry_of(bool streamed) { return streamed ? UploadTable::kStreamExpiryMs : UploadTable::kExpiryMs; }

}  // namespace

// Every removal passes through here so that held_ drops by exactly what the upload had declared.
// The file itself lives on while anyone still holds its shared pointer.
void UploadTable::erase(std::map<Key, Upload>::iterator it) {
  held_ -= it->second.declared;
  uploads_.erase(it);
}

// A chunked upload only adds to received and a streamed one only to covered, so this gives
// whichever count applies. Example: runs {0→4, 6→10} give 8.
std::size_t UploadTable::Upload::stored() const {
  std::size_t n = received;
  for (const auto& [start, end] : covered) n += end - start;
  return n;
}

bool UploadTable::retired(const Key& key) const { return retired_.contains(key); }

void UploadTable::drop_owner(const std::string& owner) {
  // An empty id sorts first, so lower_bound lands on this owner's first key, and the loop stops at
  // the first key of another owner.
  for (auto it = uploads_.lower_bound({owner, std::string()}); it != uploads_.end() && it->first.first == owner;) {
    const auto next = std::next(it);
    if (retired_.insert(it->first).second) retired_order_.push_back(it->first);
    erase(it);
    it = next;
  }
  // Only the kMaxRetired most recent ids are kept, and the oldest is forgotten first.
  while (retired_order_.size() > kMaxRetired) {
    retired_.erase(retired_order_.front());
    retired_order_.pop_front();
  }
}

// Uploads with no file are skipped. The upload passed as `except` is left out, so the caller can
// count it its own way.
std::vector<HeldUpload> UploadTable::others(const Upload* except) const {
  std::vector<HeldUpload> out;
  for (const auto& [key, up] : uploads_) {
    if (&up == except || !up.file) continue;
    out.push_back({up.file->device(), up.declared, up.stored()});
  }
  return out;
}

// `except` is counted with what it has declared and stored, and `wanted` goes on top. Its own
// unwritten declared bytes therefore still claim disk room alongside the new request.
Status UploadTable::admit(std::uint64_t device, std::uint64_t free, std::size_t wanted, const Upload* except) const {
  auto open = others(except);
  if (except && except->file) {
    // Its own bytes still to come count like anyone's; `wanted` is what it adds.
    open.push_back({except->file->device(), except->declared, except->stored()});
  }
  return room_for(device, free, wanted, open, held_limit_);
}

// The test is strict: an upload touched at t expires only after t + expiry, which is why
// next_expiry_ms adds 1.
void UploadTable::expire(std::int64_t now_ms) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    auto next = std::next(it);
    if (now_ms - it->second.touched_ms > expiry_of(it->second.streamed)) erase(it);
    it = next;
  }
}

std::optional<std::int64_t> UploadTable::next_expiry_ms() const {
  std::optional<std::int64_t> soonest;
  for (const auto& [key, up] : uploads_) {
    // This is the first instant at which expire's strict comparison drops the upload.
    const std::int64_t at = up.touched_ms + expiry_of(up.streamed) + 1;
    if (!soonest || at < *soonest) soonest = at;
  }
  return soonest;
}

Result<std::shared_ptr<BodyFile>> UploadTable::chunk_target(const std::string& owner, const std::string& id,
                                                            std::size_t total, std::size_t offset, std::size_t length,
                                                            std::int64_t now_ms) {
  // Checks run in this order: shape first, then whether the page was retired, then table capacity.
  // A request that is out of range is refused before any state changes.
  if (id.empty() || id.size() > 64) return make_error("invalid upload: bad id");
  if (total == 0 || total > kMaxTotal) return make_error("invalid upload: bad total size");
  if (length == 0 || offset >= total || length > total - offset)
    return make_error("invalid upload: chunk out of range");
  // Each chunk at its place in the layout, so an upload keeps a note per chunk it can have.
  if (offset % chunk_ != 0 || length != std::min(chunk_, total - offset))
    return make_error("invalid upload: a chunk out of its place");
  const auto key = std::make_pair(owner, id);
  if (retired(key)) return make_error("invalid upload: its page is gone");
  auto it = uploads_.find(key);
  if (it == uploads_.end()) {
    // Stale uploads are cleared first, so their slots and bytes are free before the count and room
    // checks.
    expire(now_ms);
    if (uploads_.size() >= kMaxUploads) return make_error("invalid upload: too many uploads at once");
    // With device 0 and free UINT64_MAX, the disk rule cannot refuse, so only the program-wide
    // bound is checked before any file exists. The callback below checks the disk with the device
    // and free space that BodyFile::create reports.
    if (auto st = room_for(0, UINT64_MAX, total, others(nullptr), held_limit_); !st)
      return make_error("invalid upload: " + st.error().message);
    auto file = BodyFile::create(folders_, total, [this, total](std::uint64_t device, std::uint64_t free) {
      return admit(device, free, total, nullptr);
    });
    if (!file) return make_error("invalid upload: " + file.error().message);
    Upload up;
    up.file = std::move(file).value();
    up.declared = total;
    // The whole total is reserved at once, and held_ moves in step with declared.
    held_ += total;
    it = uploads_.emplace(key, std::move(up)).first;
  }
  Upload& up = it->second;
  if (up.streamed) return make_error("invalid upload: a streamed upload");
  if (up.file->size() != total) return make_error("invalid upload: total size changed");
  // A second request for the same offset, whether confirmed or still being read, is refused.
  if (!up.chunks.emplace(offset, false).second) return make_error("invalid upload: overlapping chunk");
  up.touched_ms = now_ms;
  return up.file;
}

Status UploadTable::chunk_received(const std::string& owner, const std::string& id, std::size_t offset,
                                   std::size_t length) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end()) return make_error("invalid upload: unknown id");
  auto c = it->second.chunks.find(offset);
  // Refused when the chunk was never targeted, was already confirmed, or has a length other than
  // its place dictates. This way received counts each chunk once.
  if (c == it->second.chunks.end() || c->second || length != std::min(chunk_, it->second.file->size() - offset))
    return make_error("invalid upload: unknown chunk");
  c->second = true;
  it->second.received += length;
  return ok_status();
}

void UploadTable::drop(const std::string& owner, const std::string& id) {
  if (auto it = uploads_.find({owner, id}); it != uploads_.end()) erase(it);
}

Result<std::shared_ptr<const BodyFile>> UploadTable::take(const std::string& owner, const std::string& id) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end()) return make_error("invalid upload: unknown id");
  // An incomplete upload is still removed, so a failed take frees its room and slot. Since each
  // chunk is counted once, received equals size only when every chunk was confirmed.
  if (it->second.received != it->second.file->size()) {
    erase(it);
    return make_error("invalid upload: incomplete body");
  }
  std::shared_ptr<const BodyFile> file = std::move(it->second.file);
  erase(it);
  return file;
}

Result<std::shared_ptr<BodyFile>> UploadTable::stream_target(const std::string& owner, const std::string& id,
                                                             std::size_t offset, std::size_t length,
                                                             std::int64_t now_ms) {
  if (id.empty() || id.size() > 64) return make_error("invalid upload: bad id");
  // A streamed write is at most one chunk long and never ends past kMaxTotal. The length test is
  // written as a subtraction so that offset + length cannot overflow.
  if (length == 0 || length > chunk_ || offset > kMaxTotal || length > kMaxTotal - offset)
    return make_error("invalid upload: chunk out of range");
  const auto key = std::make_pair(owner, id);
  if (retired(key)) return make_error("invalid upload: its page is gone");
  const std::size_t end = offset + length;
  // Example: with stored = 0, a write ending at 16 MiB + 1 is too far, while one ending at exactly
  // 16 MiB is allowed.
  const auto too_far = [end](std::size_t stored) { return end - std::min(end, stored) > kStreamStep; };
  const auto far_error = [] { return make_error("invalid upload: a write far past what the upload holds"); };
  auto it = uploads_.find(key);
  if (it == uploads_.end()) {
    if (too_far(0)) return far_error();
    expire(now_ms);
    if (uploads_.size() >= kMaxUploads) return make_error("invalid upload: too many uploads at once");
    auto file = BodyFile::create_growing(folders_, [this, length](std::uint64_t device, std::uint64_t free) {
      return admit(device, free, std::max(length, kStreamStep), nullptr);
    });
    if (!file) return make_error("invalid upload: " + file.error().message);
    Upload up;
    up.file = std::move(file).value();
    up.streamed = true;
    it = uploads_.emplace(key, std::move(up)).first;
  } else if (!it->second.streamed) {
    return make_error("invalid upload: not a streamed upload");
  } else if (too_far(it->second.stored())) {
    return far_error();
  }
  Upload& up = it->second;
  up.touched_ms = now_ms;
  if (end > up.declared) {
    // A step more than it reaches now, else (near the bound or a full disk) what this write needs.
    auto free = up.file->free_bytes();
    if (!free) return make_error("invalid upload: " + free.error().message);
    // Example: with declared = 0 and a write ending at 1 MiB, wanted = min(max(1M, 16M),
    // kMaxTotal) − 0 = 16 MiB. If that is refused, the second try asks only for 1 MiB.
    std::size_t wanted = std::min(std::max(end, up.declared + kStreamStep), kMaxTotal) - up.declared;
    if (!admit(up.file->device(), *free, wanted, &up)) {
      wanted = end - up.declared;
      if (auto st = admit(up.file->device(), *free, wanted, &up); !st) {
        // One that never held a byte is not kept.
        if (up.declared == 0 && up.writing == 0) erase(it);
        return make_error("invalid upload: " + st.error().message);
      }
    }
    up.declared += wanted;
    held_ += wanted;
  }
  // Counts writes handed out but not yet confirmed. take_stream refuses while any are pending.
  ++up.writing;
  return up.file;
}

Status UploadTable::stream_received(const std::string& owner, const std::string& id, std::size_t offset,
                                    std::size_t length, bool whole) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end() || !it->second.streamed || it->second.writing == 0)
    return make_error("invalid upload: unknown id");
  Upload& up = it->second;
  // The pending write is settled whether it succeeded or not.
  --up.writing;
  if (!whole) {
    // Bytes of it may have landed: no run it touches counts from its start on.
    for (auto at = up.covered.begin(); at != up.covered.end();) {
      // Runs are kept disjoint. Example: with runs {0→10}, a failed write at 5 of length 3 leaves
      // {0→5}, so bytes 8–10 no longer count, even though they came from another write.
      if (at->second <= offset || at->first >= offset + length) {
        ++at;
        continue;
      }
      const std::size_t start = at->first;
      at = up.covered.erase(at);
      if (start < offset) up.covered.emplace(start, offset);
    }
    return ok_status();
  }
  // The run it makes with the runs it touches.
  std::size_t start = offset, end = offset + length;
  // The scan starts at the last run beginning at or before `start`, if that run reaches it. Then
  // every run beginning at or before `end` is folded in. Touching runs merge too: {0→4} and {6→10}
  // plus a write at 4 of length 2 become {0→10}.
  auto at = up.covered.upper_bound(start);
  if (at != up.covered.begin() && std::prev(at)->second >= start) --at;
  while (at != up.covered.end() && at->first <= end) {
    start = std::min(start, at->first);
    end = std::max(end, at->second);
    at = up.covered.erase(at);
  }
  up.covered.emplace(start, end);
  return ok_status();
}

Result<std::shared_ptr<const BodyFile>> UploadTable::take_stream(const std::string& owner, const std::string& id,
                                                                 std::size_t length) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end() || !it->second.streamed) return make_error("invalid upload: unknown id");
  const Upload& up = it->second;
  // The upload is complete only if no write is pending and the first run starts at 0 and reaches
  // `length`. A length of 0 never counts as complete.
  const bool whole = length > 0 && up.writing == 0 && !up.covered.empty() && up.covered.begin()->first == 0 &&
                     up.covered.begin()->second >= length;
  std::shared_ptr<BodyFile> file = up.file;
  // The upload leaves the table whether or not it is complete. A complete one is handed out after
  // its file is cut to `length`.
  erase(it);
  if (!whole) return make_error("invalid upload: incomplete body");
  if (auto st = file->cut(length); !st) return st.error();
  return std::shared_ptr<const BodyFile>(std::move(file));
}

}  // namespace brevino::shell
