// The application commands that keep the two tokens of a sign-in in the desktop's
// Secret Service, one item per device id:
//   credentials_read   {deviceId}                   → {refresh?, token?} or null
//   credentials_write  {deviceId, refresh?, token?} → {refresh?, token?}, as now kept
//   credentials_delete {deviceId}                   → null
// They run one at a time, in the order they came. Each first makes sure a usable store
// exists (a session bus, the secrets service running or activatable, its default
// collection present and unlocked), so no call ever raises an unlock prompt; every step
// is asynchronous on the main loop with a time limit, and when the step that writes or
// removes does not answer, the keyring is read again and the answer says what it holds.
// At most a few device ids have an item, and their secrets are bounded together.
// Without a usable store the command is refused and the page keeps the tokens in memory.
#pragma once

#include "shell/plugin.hpp"

namespace brevino::app {

// Handles the three names above; any other: not handled.
bool credentials(shell::Invocation& invocation);

// The application's invoke handler: `quit`, then the credential commands.
bool application_commands(shell::Invocation& invocation);

}  // namespace brevino::app
