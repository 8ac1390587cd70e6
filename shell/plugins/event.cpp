// The core event plugin: application-wide events between pages and native code.
//   listen   {event, handler}  -> the registration's id; `handler` is a page callback
//                                 id from the bridge's transformCallback
//   unlisten {event, eventId}  -> null
//   emit     {event, payload?} -> null; every listener of the event receives it
#include <gio/gio.h>

#include <limits>
#include <string>

#include "shell/core/builder.hpp"
#include "shell/core/main_thread.hpp"
#include "shell/ipc/link.hpp"
#include "shell/plugins/event_bus.hpp"
#include "shell/plugins/published.hpp"

namespace brevino::shell::plugins {
namespace {

Result<std::string> event_name(const Json& args, const char* command) {
  const auto it = args.find("event");
  if (it == args.end() || !it->is_string())
    return make_error(std::string("invalid args `event` for command `") + command + "`: expected a string");
  std::string name = it->get<std::string>();
  if (!valid_event_name(name))
    return make_error("invalid event name: only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
  return name;
}

Result<std::uint32_t> id_arg(const Json& args, const char* key, const char* command) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0 ||
      it->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
    return make_error(std::string("invalid args `") + key + "` for command `" + command + "`: expected an id");
  return static_cast<std::uint32_t>(it->get<std::int64_t>());
}

std::shared_ptr<EventBus> bus_of(const Invocation& inv) {
  return inv.app() ? inv.app()->state().try_get<EventBus>() : nullptr;
}

// Runs on the main thread: calls the page's callback with the message.
void deliver(App* app, const std::string& label, std::uint32_t handler, const Json& message) {
  WebKitWebView* view = app->webview(label);
  if (!view) return;
  // ASCII-only JSON is a valid script literal whatever the payload holds.
  const std::string bridge = std::string("window.") + link::kBridgeGlobal;
  const std::string script = bridge + "&&" + bridge + ".runCallback(" + std::to_string(handler) + "," +
                             message.dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace

Plugin event_plugin(App& app) {
  CommandRouter r;
  r.sync("listen", [](Invocation& inv) {
    auto name = event_name(inv.args(), "listen");
    if (!name) return IpcReply::failure(name.error().message);
    auto handler = id_arg(inv.args(), "handler", "listen");
    if (!handler) return IpcReply::failure(handler.error().message);
    const auto bus = bus_of(inv);
    if (!bus) return IpcReply::failure("events are not available");
    const auto id = bus->listen_page(std::move(*name), inv.request().window_label, *handler);
    if (id == 0) return IpcReply::failure("too many event listeners: unlisten some first");
    return IpcReply::success(id);
  });
  r.sync("unlisten", [](Invocation& inv) {
    auto name = event_name(inv.args(), "unlisten");
    if (!name) return IpcReply::failure(name.error().message);
    auto id = id_arg(inv.args(), "eventId", "unlisten");
    if (!id) return IpcReply::failure(id.error().message);
    if (const auto bus = bus_of(inv)) bus->unlisten(*name, *id);
    return IpcReply::success(nullptr);
  });
  r.sync("emit", [](Invocation& inv) {
    auto name = event_name(inv.args(), "emit");
    if (!name) return IpcReply::failure(name.error().message);
    const auto payload = inv.args().find("payload");
    if (const auto bus = bus_of(inv)) bus->emit(*name, payload == inv.args().end() ? Json(nullptr) : *payload);
    return IpcReply::success(nullptr);
  });
  auto setup = [raw = &app](AppHandle& handle) -> Status {
    handle.state().manage(EventBus{});
    const auto bus = handle.state().try_get<EventBus>();
    // Emitters may be on any thread; pages are reached on the main thread.
    bus->set_page_sink([raw](const std::string& label, std::uint32_t handler, const Json& message) {
      post_to_main([raw, label, handler, message] { deliver(raw, label, handler, message); });
    });
    return ok_status();
  };
  return Plugin{"event", "", std::move(r).build(), std::move(setup)};
}

}  // namespace brevino::shell::plugins
