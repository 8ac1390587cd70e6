// Which URLs the opener may hand to the desktop: well-formed, not over-long, and
// matching an allow entry (and no deny entry) of the opener's global scope.
#pragma once

#include <cstddef>
#include <string_view>

#include "config/capability.hpp"
#include "config/result.hpp"

namespace brevino::shell::plugins {

// Longer addresses are refused: no link of ours comes near it, and desktop handlers
// get the URL on a command line.
inline constexpr std::size_t kMaxUrlBytes = 8192;

// The URL's scheme as written (letters, digits, "+", "-", "." after a first letter),
// or empty when there is none.
std::string_view url_scheme(std::string_view url);

// Refusals begin "Not allowed to open url"; a null scope allows nothing.
Status check_open_url(std::string_view url, const config::Scope* scope);

}  // namespace brevino::shell::plugins
