// The application commands that keep the two tokens of a sign-in in the desktop's
// keyring, one item per device id:
//   credentials_read   {deviceId}                   → {refresh?, token?} or null
//   credentials_write  {deviceId, refresh?, token?} → {refresh?, token?}, as now kept
//   credentials_delete {deviceId}                   → null
// They go through one queue for the process (keyring_queue.hpp) to the Secret Service
// (secret_service_store.hpp). Without a usable keyring the command is refused and the
// page keeps the tokens in memory.
#pragma once

#include "shell/core/plugin.hpp"

namespace brevino::keyring {

// Handles the three names above; any other: not handled.
bool credentials(shell::Invocation& invocation);

}  // namespace brevino::keyring
