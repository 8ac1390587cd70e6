// Which addresses asked for in a new browsing context open in the shell's plain window.
#pragma once

#include <string_view>

namespace brevino::shell {

// Our own embedded assets and data: documents; every other address stays with the
// opener's rules.
bool opens_in_plain_window(std::string_view uri);

}  // namespace brevino::shell
