/*
 * Matches by prefix alone: our origin plus a slash, so a longer host sharing its text fails, or
 * data:.
 */
#include "shell/windows/plain_window_rule.hpp"

#include <string>

#include "config/endpoints.hpp"

namespace brevino::shell {

bool opens_in_plain_window(std::string_view uri) {
  const std::string own = std::string(config::kAppOrigin) + "/";
  return uri.starts_with(own) || uri.starts_with("data:");
}

}  // namespace brevino::shell
