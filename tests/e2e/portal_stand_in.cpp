// A stand-in of the desktop portal's Settings interface on the session bus, for the
// theme cases: it answers org.freedesktop.appearance color-scheme with the value it was
// started with (ReadOne, and the older Read that wraps it once more), prints "ready"
// once it owns the portal's name and "read METHOD" for each answer, and for each line
// "N" on its standard input sets the value to N and emits SettingChanged. A line
// "N COUNT" is a flood: COUNT signals spread over one second, the value alternating with
// the other look's and ending at N; "flooded COUNT" is printed when all are sent. It ends
// when its standard input closes.
//
//   brevino-portal-stand-in VALUE
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kXml =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

struct Portal {
  guint32 value = 0;
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
  unsigned long flood = 0;  // signals of the flood under way
  unsigned long sent = 0;
};

constexpr int kFloodSlices = 100;  // one every 10 ms

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  g_variant_get(params, "(&s&s)", &ns, &key);
  if (std::string(ns) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(portal->value);
  if (std::string(method) == "Read") value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  say(std::string("read ") + method + " " + g_dbus_method_invocation_get_sender(invocation));
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
  return g_variant_new_uint32(2);
}

void emit(Portal* portal, guint32 value) {
  g_dbus_connection_emit_signal(
      portal->bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(value)), nullptr);
}

gboolean flood_slice(gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const guint32 other = portal->value == 1 ? 2 : 1;
  const unsigned long slice = (portal->flood + kFloodSlices - 1) / kFloodSlices;
  for (unsigned long n = 0; n < slice && portal->sent < portal->flood; ++n, ++portal->sent)
    emit(portal, (portal->flood - 1 - portal->sent) % 2 == 0 ? portal->value : other);
  g_dbus_connection_flush_sync(portal->bus, nullptr, nullptr);
  if (portal->sent < portal->flood) return G_SOURCE_CONTINUE;
  say("flooded " + std::to_string(portal->flood));
  portal->flood = 0;
  return G_SOURCE_REMOVE;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(portal->loop);
    return G_SOURCE_REMOVE;
  }
  char* rest = nullptr;
  portal->value = static_cast<guint32>(std::strtoul(line, &rest, 10));
  const unsigned long count = std::strtoul(rest, nullptr, 10);
  g_free(line);
  if (count > 0 && portal->flood == 0) {
    portal->flood = count;
    portal->sent = 0;
    g_timeout_add(1000 / kFloodSlices, flood_slice, portal);
    return G_SOURCE_CONTINUE;
  }
  emit(portal, portal->value);
  g_dbus_connection_flush_sync(portal->bus, nullptr, nullptr);
  say("changed " + std::to_string(portal->value));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brevino-portal-stand-in VALUE\n");
    return 64;
  }
  Portal portal;
  portal.value = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!portal.bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable{&on_method, &on_property, nullptr, {}};
  g_dbus_connection_register_object(portal.bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                    &portal, nullptr, nullptr);
  portal.loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      portal.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
      [](GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); },
      portal.loop, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &portal);
  g_main_loop_run(portal.loop);
  g_io_channel_unref(in);
  g_dbus_node_info_unref(node);
  g_object_unref(portal.bus);
  return 0;
}
