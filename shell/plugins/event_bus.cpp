/*
 * Keeps numbered registrations of native and page listeners behind one mutex and delivers emitted
 * payloads to them: native ones by a direct call, page ones through the sink given to
 * set_page_sink. emit copies its targets under the lock and calls them after releasing it.
 */
#include "shell/plugins/event_bus.hpp"

#include <algorithm>

namespace brevino::shell::plugins {

bool valid_event_name(std::string_view name) {
  // "doc:saved/v2_x" passes; "doc saved" fails on the space, and an empty or 257-byte name fails
  // on length.
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

EventBus::EventBus(EventBus&& other) noexcept {
  // Only the source's lock is taken, since the new object is not yet shared.
  std::lock_guard lock(other.mutex_);
  listeners_ = std::move(other.listeners_);
  next_id_ = other.next_id_;
  sink_ = std::move(other.sink_);
}

void EventBus::set_page_sink(PageSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::uint32_t EventBus::add(Listener l) {
  std::lock_guard lock(mutex_);
  l.id = next_id_++;
  listeners_.push_back(std::move(l));
  return listeners_.back().id;
}

std::uint32_t EventBus::listen_page(std::string event, std::string label, std::uint32_t handler) {
  {
    std::lock_guard lock(mutex_);
    const auto held = std::count_if(listeners_.begin(), listeners_.end(),
                                    [&](const Listener& l) { return !l.native && l.label == label; });
    // The limit counts every page listener with this window label, whatever its event.
    if (static_cast<std::size_t>(held) >= kMaxPageListeners) return 0;
  }
  return add(Listener{0, std::move(event), std::move(label), handler, {}});
}

std::uint32_t EventBus::listen_native(std::string event, NativeListener listener) {
  return add(Listener{0, std::move(event), {}, 0, std::move(listener)});
}

bool EventBus::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [&](const Listener& l) { return l.id == id && l.event == event; });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

std::size_t EventBus::emit(std::string_view event, const Json& payload) const {
  // Copies out of the lock, so a listener may listen, unlisten or emit in turn.
  std::vector<Listener> targets;
  PageSink sink;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_)
      if (l.event == event) targets.push_back(l);
    sink = sink_;
  }
  std::size_t reached = 0;
  for (const auto& l : targets) {
    if (l.native) {
      l.native(payload);
      ++reached;
    } else if (sink) {
      sink(l.label, l.handler, Json{{"event", std::string(event)}, {"id", l.id}, {"payload", payload}});
      ++reached;
    }
  }
  return reached;
}

}  // namespace brevino::shell::plugins
