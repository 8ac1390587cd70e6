// Application-wide events: listeners in pages (by window label and callback id) and
// native listeners, one numbered registration each. Registered in managed state by the
// event plugin; a native plugin finds it there to emit or to listen.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell::plugins {

// Event names: non-empty, at most 256 bytes of letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);

class EventBus {
 public:
  using NativeListener = std::function<void(const Json& payload)>;
  // Delivers {event, id, payload} to callback `handler` of the page in window `label`.
  using PageSink = std::function<void(const std::string& label, std::uint32_t handler, const Json& message)>;

  EventBus() = default;
  EventBus(EventBus&& other) noexcept;  // for managed state; not used concurrently

  // Registrations a window's pages may hold at once: each listen is a request a page
  // can repeat without end.
  static constexpr std::size_t kMaxPageListeners = 4096;

  void set_page_sink(PageSink sink);
  // 0 when the window holds kMaxPageListeners registrations already.
  std::uint32_t listen_page(std::string event, std::string label, std::uint32_t handler);
  std::uint32_t listen_native(std::string event, NativeListener listener);
  // False when no such registration exists for that event.
  bool unlisten(std::string_view event, std::uint32_t id);

  // Every listener of `event`, in registration order. Native listeners run on the
  // calling thread; page deliveries go through the sink. Returns how many were reached.
  std::size_t emit(std::string_view event, const Json& payload) const;

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::string label;  // page listeners
    std::uint32_t handler = 0;
    NativeListener native;  // native listeners
  };
  std::uint32_t add(Listener l);

  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
  PageSink sink_;
};

}  // namespace brevino::shell::plugins
