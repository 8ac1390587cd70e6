/*
 * Returns the dialog, fs and opener plugins by name, with no script, handler or setup.
 */
#include "shell/plugins/published.hpp"

namespace brevino::shell::plugins {

Plugin dialog() { return Plugin{"dialog", "", {}, {}}; }
Plugin fs() { return Plugin{"fs", "", {}, {}}; }
Plugin opener() { return Plugin{"opener", "", {}, {}}; }

}  // namespace brevino::shell::plugins
