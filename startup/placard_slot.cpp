/*
 * Returns the placard plugin unchanged as the application's placard slot.
 */
#include "startup/placard_slot.hpp"

#include "plugins/placard/lib.hpp"

namespace brevino::app {

shell::Plugin placard_plugin() { return placard::plugin(); }

}  // namespace brevino::app
