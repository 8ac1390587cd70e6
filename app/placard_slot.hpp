// Slot of the ads bridge plugin `placard`: registered
// now by name, with no page script and, for now, no commands and no setup step. The
// plugin from plugins/placard/ (invoke_handler, setup) takes its place.
#pragma once

#include "shell/plugin.hpp"

namespace brevino::app {

shell::Plugin placard_plugin();

}  // namespace brevino::app
