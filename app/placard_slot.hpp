// The ads bridge plugin `placard` as the shell knows it: its name alone, with no page
// script, no commands and no setup step.
#pragma once

#include "shell/plugin.hpp"

namespace brevino::app {

shell::Plugin placard_plugin();

}  // namespace brevino::app
