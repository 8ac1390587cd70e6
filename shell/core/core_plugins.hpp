// The shell's own core plugins ("app", "window"), added by the builder. Only the
// commands a page or a test uses are implemented; the others answer "not found".
#pragma once

#include "shell/core/plugin.hpp"

namespace brevino::shell {

class App;
inline constexpr const char* kShellVersion = "0.1.0";

Plugin core_app_plugin();
Plugin core_window_plugin(App& app);

}  // namespace brevino::shell
