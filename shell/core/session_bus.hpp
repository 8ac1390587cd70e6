// Whether the session has a bus of its own. GIO, asked for the session bus without an
// address, would start a new one for the display (dbus-launch --autolaunch).
#pragma once

namespace brevino::shell {

// True when DBUS_SESSION_BUS_ADDRESS is set or the user's runtime folder has a bus socket.
bool session_bus_known();

}  // namespace brevino::shell
