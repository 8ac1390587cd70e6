// The paths the file-system plugin may write: only those the user chose in the save
// dialog during this run. Kept in managed state; the dialog adds, the fs plugin asks.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brevino::shell::plugins {

// The lexical form used for comparing: absolute, no empty or "." components, no
// trailing slash. None for a relative path, a ".." component or a NUL byte, which are
// never allowed (so no spelling of a path can step outside the chosen one).
std::optional<std::string> normalise_path(std::string_view path);

class AllowedPaths {
 public:
  AllowedPaths() = default;
  AllowedPaths(AllowedPaths&& other) noexcept;  // for managed state; not used concurrently

  // False (nothing added) when the path has no normal form.
  bool allow(std::string_view path);
  bool is_allowed(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

}  // namespace brevino::shell::plugins
