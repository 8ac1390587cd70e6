#include "shell/ipc/upload_table.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace brevino::shell {

UploadTable::UploadTable(std::size_t chunk, std::vector<std::string> folders, std::size_t held_limit)
    : chunk_(std::max<std::size_t>(chunk, 1)), folders_(std::move(folders)), held_limit_(held_limit) {}

void UploadTable::erase(std::map<Key, Upload>::iterator it) {
  held_ -= it->second.file ? it->second.file->size() : 0;
  uploads_.erase(it);
}

void UploadTable::expire(std::int64_t now_ms) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    auto next = std::next(it);
    if (now_ms - it->second.touched_ms > kExpiryMs) erase(it);
    it = next;
  }
}

std::optional<std::int64_t> UploadTable::next_expiry_ms() const {
  std::optional<std::int64_t> soonest;
  for (const auto& [key, up] : uploads_) {
    const std::int64_t at = up.touched_ms + kExpiryMs + 1;
    if (!soonest || at < *soonest) soonest = at;
  }
  return soonest;
}

Result<std::shared_ptr<BodyFile>> UploadTable::chunk_target(const std::string& owner, const std::string& id,
                                                            std::size_t total, std::size_t offset, std::size_t length,
                                                            std::int64_t now_ms) {
  if (id.empty() || id.size() > 64) return make_error("invalid upload: bad id");
  if (total == 0 || total > kMaxTotal) return make_error("invalid upload: bad total size");
  if (length == 0 || offset >= total || length > total - offset)
    return make_error("invalid upload: chunk out of range");
  // Each chunk at its place in the layout, so an upload keeps a note per chunk it can have.
  if (offset % chunk_ != 0 || length != std::min(chunk_, total - offset))
    return make_error("invalid upload: a chunk out of its place");
  const auto key = std::make_pair(owner, id);
  auto it = uploads_.find(key);
  if (it == uploads_.end()) {
    expire(now_ms);
    if (uploads_.size() >= kMaxUploads) return make_error("invalid upload: too many uploads at once");
    if (total > held_limit_ - held_)
      return make_error("invalid upload: the uploads at once would hold more than " + std::to_string(held_limit_) +
                        " bytes");
    auto file = BodyFile::create(folders_, total);
    if (!file) return make_error("invalid upload: " + file.error().message);
    Upload up;
    up.file = std::move(file).value();
    held_ += total;
    it = uploads_.emplace(key, std::move(up)).first;
  }
  Upload& up = it->second;
  if (up.file->size() != total) return make_error("invalid upload: total size changed");
  if (!up.chunks.emplace(offset, false).second) return make_error("invalid upload: overlapping chunk");
  up.touched_ms = now_ms;
  return up.file;
}

Status UploadTable::chunk_received(const std::string& owner, const std::string& id, std::size_t offset,
                                   std::size_t length) {
  auto it = uploads_.find({owner, id});
  if (it == uploads_.end()) return make_error("invalid upload: unknown id");
  auto c = it->second.chunks.find(offset);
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
  if (it->second.received != it->second.file->size()) {
    erase(it);
    return make_error("invalid upload: incomplete body");
  }
  std::shared_ptr<const BodyFile> file = std::move(it->second.file);
  held_ -= file->size();
  uploads_.erase(it);
  return file;
}

}  // namespace brevino::shell
