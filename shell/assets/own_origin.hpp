// The application's own origin, brevino://localhost: the only documents that get the
// bridge, that the main view shows, and whose requests the shell takes.
#pragma once

#include <string_view>

namespace brevino::shell {

// Whether `uri` is an address of our own origin (not a blob: or about: document made
// from it, nor another host, port or user of our scheme).
bool is_own_origin(std::string_view uri);

// The same rule as WebKit's user-content pattern, for the bridge and the page scripts.
inline constexpr const char* kOwnPagesPattern = "brevino://localhost/*";

}  // namespace brevino::shell
