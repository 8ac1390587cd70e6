/*
 * Turns each path into a file URI, then asks the file manager over the session bus to show them
 * all in one synchronous ShowItems call.
 */
#include "shell/plugins/file_manager.hpp"

#include <gio/gio.h>

#include "shell/core/gobject_ptr.hpp"

namespace brevino::shell::plugins {

Status show_in_file_manager(const std::vector<std::string>& paths) {
  std::vector<GCharPtr> uris;
  std::vector<const gchar*> list;
  for (const auto& p : paths) {
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(p.c_str(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!uri) return make_error("cannot reveal \"" + p + "\": " + (error ? error->message : "no URI"));
    // The raw pointer stays valid after its owner is moved into uris, which keeps every string
    // alive until the call has finished.
    list.push_back(uri.get());
    uris.push_back(std::move(uri));
  }
  // The "^as" format reads a null-terminated array of strings.
  list.push_back(nullptr);
  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (!bus) return make_error(std::string("cannot reach the session bus: ") + (bus_error ? bus_error->message : ""));
  raw = nullptr;
  // The arguments are the URI list and an empty startup id; the call waits at most 10000 ms for a
  // reply.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", list.data(), ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw);
  GErrorPtr call_error(raw);
  if (!reply)
    return make_error(std::string("the file manager did not show the item: ") +
                      (call_error ? call_error->message : "no answer"));
  g_variant_unref(reply);
  return ok_status();
}

}  // namespace brevino::shell::plugins
