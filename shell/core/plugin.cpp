/*
 * Gives handlers a one-shot way to answer and routes named commands to them. Every copy of a
 * Responder shares one State; the first answer flips its flag and reaches the sink, through the
 * poster when one is set, and the State's destructor sends a failure if no copy answered. The
 * handler CommandRouter builds answers sync commands inline and moves the Invocation into a pool
 * task for async ones. Invocation::body reads a file-held body into memory once.
 */
#include "shell/core/plugin.hpp"

#include <atomic>

#include "shell/files/body_file.hpp"

namespace brevino::shell {

struct Responder::State {
  Sink sink;
  MainThreadPoster poster;
  std::atomic<bool> answered{false};

  void deliver(IpcReply reply) {
    // exchange lets only the first answer through; later ones from any copy or thread are dropped.
    if (answered.exchange(true)) return;
    if (poster) {
      poster([sink = std::move(sink), reply = std::move(reply)]() mutable { sink(std::move(reply)); });
    } else {
      sink(std::move(reply));
    }
  }
  ~State() {
    // Runs once the last copy is gone, e.g. when a throwing async task drops its Invocation.
    if (!answered.load()) deliver(IpcReply::failure("command ended without an answer"));
  }
};

Responder::Responder(Sink sink, MainThreadPoster poster) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->poster = std::move(poster);
}

void Responder::answer(IpcReply reply) const { state_->deliver(std::move(reply)); }
bool Responder::answered() const { return state_->answered.load(); }

Result<std::span<const std::uint8_t>> Invocation::body() {
  // Loads only when a non-empty file exists and nothing is loaded yet, so later calls reuse the
  // span.
  if (request_.body_file && request_.body.empty() && request_.body_file->size() > 0) {
    auto loaded = request_.body_file->load();
    if (!loaded) return loaded.error();
    request_.body = std::span<const std::uint8_t>((*loaded)->data.get(), (*loaded)->size);
    // body_owner keeps the loaded buffer alive, since the span points into it.
    request_.body_owner = std::move(loaded).value();
  }
  return request_.body;
}

CommandRouter& CommandRouter::sync(std::string name, Command fn) {
  entries_.push_back({std::move(name), false, std::move(fn)});
  return *this;
}

CommandRouter& CommandRouter::async(std::string name, Command fn) {
  entries_.push_back({std::move(name), true, std::move(fn)});
  return *this;
}

InvokeHandler CommandRouter::build() && {
  // Shared, so the copyable handler can hold the entries without copying them.
  auto entries = std::make_shared<std::vector<Entry>>(std::move(entries_));
  return [entries](Invocation& inv) -> bool {
    for (const auto& e : *entries) {
      // The first entry with a matching name wins; a later duplicate never runs.
      if (e.name != inv.command()) continue;
      if (!e.async) {
        inv.answer(e.fn(inv));
        return true;
      }
      AppHandle* app = inv.app();
      if (!app) {
        inv.reject("the application handle is not available");
        return true;
      }
      auto fn = e.fn;
      // The Invocation is moved into a shared_ptr so the copyable task can own it; the caller's
      // one is left moved-from.
      app->spawn([fn, moved = std::make_shared<Invocation>(std::move(inv))]() { moved->answer(fn(*moved)); });
      return true;
    }
    return false;
  };
}

}  // namespace brevino::shell
