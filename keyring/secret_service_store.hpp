// The keyring as the desktop's Secret Service on the session bus: one item per device id,
// in the default collection, which must be there and unlocked, so that no step ever
// raises an unlock prompt. The service and its collection, once opened, are kept while
// the service keeps its owner on the bus, and reused: a later command checks only that the
// collection is still there and unlocked (one round trip). A collection that locks after
// that check makes the daemon answer a step with a prompt: it is dismissed, never shown,
// and the step is refused as locked.
#pragma once

#include <memory>

#include "keyring/keyring_queue.hpp"

namespace brevino::keyring {

std::unique_ptr<KeyringStore> secret_service_store();

// Only a session bus that is already there: asking GIO for one without an address would
// start a new bus for the display.
bool session_bus_known();

}  // namespace brevino::keyring
