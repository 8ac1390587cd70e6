// Slot of the ads bridge plugin `placard` (subsystem 3, Parts 3.101-3.105): registered
// now by name, with no page script and, for now, no commands and no setup step. Its
// issue replaces this with the plugin from plugins/placard/ (invoke_handler, setup).
#pragma once

#include "shell/plugin.hpp"

namespace brevino::app {

shell::Plugin placard_plugin();

}  // namespace brevino::app
