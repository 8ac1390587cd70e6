/*
 * Normalises absolute paths lexically and keeps them in a mutex-guarded set. allow and is_allowed
 * both normalise first, so a path matches only when its normal form equals a stored one exactly;
 * allowing a folder does not allow what is under it.
 */
#include "shell/plugins/allowed_paths.hpp"

#include <algorithm>

namespace brevino::shell::plugins {

std::optional<std::string> normalise_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." is rejected, not resolved, so "/a/../b" gives none, while "/tmp//x/./y/" gives
    // "/tmp/x/y".
    if (part == "..") return std::nullopt;
    out += '/';
    out += part;
  }
  if (out.empty()) return std::nullopt;  // the root folder is no file
  return out;
}

AllowedPaths::AllowedPaths(AllowedPaths&& other) noexcept {
  std::lock_guard lock(other.mutex_);
  paths_ = std::move(other.paths_);
}

bool AllowedPaths::allow(std::string_view path) {
  auto normal = normalise_path(path);
  if (!normal) return false;
  std::lock_guard lock(mutex_);
  paths_.insert(std::move(*normal));
  return true;
}

bool AllowedPaths::is_allowed(std::string_view path) const {
  const auto normal = normalise_path(path);
  if (!normal) return false;
  std::lock_guard lock(mutex_);
  return paths_.contains(*normal);
}

}  // namespace brevino::shell::plugins
