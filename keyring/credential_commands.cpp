/*
 * Routes the three credential commands from the page to the process-wide KeyringQueue. The device
 * id is checked before branching, and the write's tokens after it, so a refused argument rejects
 * the invocation at once and never reaches the queue. Otherwise the queue calls the answer later,
 * and the answer resolves or rejects through a responder copied out of the invocation.
 */
#include "keyring/credential_commands.hpp"

#include <memory>
#include <utility>

#include "keyring/credential_args.hpp"
#include "keyring/keyring_queue.hpp"
#include "keyring/main_loop_timer.hpp"
#include "keyring/secret_service_store.hpp"

namespace brevino::keyring {

namespace {

// One queue for the process; it lives as long as the process.
KeyringQueue& queue() {
  // Created on first use and never deleted, so the queue stays alive for any answer still pending.
  static auto* q =
      new KeyringQueue(secret_service_store(), &main_loop_timer, &main_loop_clock_ms, KeyringQueue::Limits{});
  return *q;
}

}  // namespace

bool credentials(shell::Invocation& inv) {
  const auto name = inv.command();
  // Returning false leaves the command to other handlers; true means this function rejected it or
  // queued it.
  if (name != "credentials_read" && name != "credentials_write" && name != "credentials_delete") return false;
  auto id = device_id_of(inv.args());
  if (!id) {
    inv.reject(id.error().message);
    return true;
  }
  // Copied into the answer by value, because the queue calls the answer after this function has
  // returned.
  const shell::Responder responder = inv.responder();
  Answer answer = [responder](Result<nlohmann::json> r) {
    if (r)
      responder.resolve(std::move(*r));
    else
      responder.reject(r.error().message);
  };
  if (name == "credentials_read") {
    queue().read(std::move(*id), std::move(answer));
  } else if (name == "credentials_delete") {
    queue().remove(std::move(*id), std::move(answer));
  } else {
    auto given = tokens_of(inv.args());
    if (!given) {
      inv.reject(given.error().message);
      return true;
    }
    queue().write(std::move(*id), std::move(*given), std::move(answer));
  }
  return true;
}

}  // namespace brevino::keyring
