// The ads bridge plugin `placard` as the application registers it: its commands and its
// setup step, no page script, no carried configuration text.
#pragma once

#include "shell/core/plugin.hpp"

namespace brevino::app {

shell::Plugin placard_plugin();

}  // namespace brevino::app
