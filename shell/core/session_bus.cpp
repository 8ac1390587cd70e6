/*
 * Tells whether a session bus already exists without starting one: a non-empty address variable
 * first, then a "bus" entry in the runtime folder.
 */
#include "shell/core/session_bus.hpp"

#include <glib.h>

#include "shell/core/gobject_ptr.hpp"

namespace brevino::shell {

bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  GCharPtr path(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  return g_file_test(path.get(), G_FILE_TEST_EXISTS);
}

}  // namespace brevino::shell
