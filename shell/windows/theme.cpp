#include "shell/windows/theme.hpp"

#include <cstring>

#include "shell/core/session_bus.hpp"

namespace brevino::shell {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// The first look is chosen at start: a portal that does not answer soon is as good as none.
constexpr int kReadTimeoutMs = 1000;

}  // namespace

std::optional<bool> prefers_dark(GVariant* value) {
  GVariant* v = value ? g_variant_ref(value) : nullptr;
  for (int depth = 0; v && depth < 4 && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT); ++depth) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  std::optional<bool> out;
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(v);
    if (scheme == 1) out = true;
    if (scheme == 2) out = false;
  }
  if (v) g_variant_unref(v);
  return out;
}

ThemeFollower::ThemeFollower(GtkSettings* settings, std::optional<config::WindowConfig::Theme> configured)
    : settings_(retain(settings)), cancel_(adopt(g_cancellable_new())) {
  if (!settings_) return;
  gboolean dark = FALSE;
  g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  gtk_default_ = dark;
  applied_ = wanted_ = gtk_default_;
  if (configured) {
    want(*configured == config::WindowConfig::Theme::Dark);
    return;
  }
  if (!session_bus_known()) return;  // GIO would start a bus of its own for the display
  g_bus_get(
      G_BUS_TYPE_SESSION, cancel_.get(),
      [](GObject*, GAsyncResult* res, gpointer self) {
        GError* raw = nullptr;
        GDBusConnection* bus = g_bus_get_finish(res, &raw);
        GErrorPtr error(raw);
        if (bus) static_cast<ThemeFollower*>(self)->on_bus(bus);  // a cancelled call never gets here with one
      },
      this);
}

ThemeFollower::~ThemeFollower() {
  if (idle_) g_source_remove(idle_);
  g_cancellable_cancel(cancel_.get());
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

// Setting the preference restyles every widget (tens of milliseconds): a burst of changes
// is applied once, at the next idle moment, and only when the look changes.
void ThemeFollower::want(std::optional<bool> dark) {
  wanted_ = dark.value_or(gtk_default_);
  if (idle_) return;
  idle_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* follower = static_cast<ThemeFollower*>(self);
        follower->idle_ = 0;
        follower->apply();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ThemeFollower::apply() {
  if (applied_ == wanted_) return;
  applied_ = wanted_;
  g_object_set(settings_.get(), "gtk-application-prefer-dark-theme", wanted_ ? TRUE : FALSE, nullptr);
}

void ThemeFollower::on_bus(GDBusConnection* bus) {
  bus_ = adopt(bus);
  // Subscribed before the read, so that a change between the two is not lost.
  subscription_ =
      g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath, kNamespace,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &ThemeFollower::on_setting_changed, this, nullptr);
  read("ReadOne");
}

// ReadOne answers the value itself; portals older than it know only Read.
void ThemeFollower::read(const char* method) {
  struct Call {
    ThemeFollower* self;
    bool read_one;
  };
  g_dbus_connection_call(
      bus_.get(), kPortal, kPath, kSettings, method, g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, cancel_.get(),
      [](GObject* source, GAsyncResult* res, gpointer data) {
        const Call call = *static_cast<Call*>(data);
        delete static_cast<Call*>(data);
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &raw);
        GErrorPtr error(raw);
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the follower is gone
        if (!reply) {
          if (call.read_one && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
            call.self->read("Read");
          return;  // no portal, no such setting, no answer in time: GTK's default stays
        }
        GVariant* value = g_variant_get_child_value(reply, 0);
        call.self->want(prefers_dark(value));
        g_variant_unref(value);
        g_variant_unref(reply);
      },
      new Call{this, std::strcmp(method, "ReadOne") == 0});
}

void ThemeFollower::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                       GVariant* params, gpointer self) {
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<ThemeFollower*>(self)->want(prefers_dark(value));
  g_variant_unref(value);
}

}  // namespace brevino::shell
