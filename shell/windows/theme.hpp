// The window's light or dark look: a configured theme, else the desktop's setting read
// from the desktop portal (org.freedesktop.appearance color-scheme) and followed while
// the program runs. Without a portal or a session bus GTK's default stays, silently.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "config/application_config.hpp"
#include "shell/core/gobject_ptr.hpp"

namespace brevino::shell {

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 (and anything
// else) states no preference. The value may come wrapped in variants (the older Read
// method wraps it twice).
std::optional<bool> prefers_dark(GVariant* value);

// Sets GTK's dark preference ("gtk-application-prefer-dark-theme" of `settings`, which
// the title bar and GTK's dialogs follow): from `configured` once, or else from the
// portal, asked asynchronously with a short time limit and followed by its
// SettingChanged signal, changes merged to at most one apply per idle moment. Only a
// session bus that is already there is asked. Ending the follower stops the following.
class ThemeFollower {
 public:
  ThemeFollower(GtkSettings* settings, std::optional<config::WindowConfig::Theme> configured);
  ~ThemeFollower();
  ThemeFollower(const ThemeFollower&) = delete;
  ThemeFollower& operator=(const ThemeFollower&) = delete;

 private:
  void want(std::optional<bool> dark);
  void apply();
  void on_bus(GDBusConnection* bus);
  void read(const char* method);
  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                 gpointer self);

  GObjectPtr<GtkSettings> settings_;
  bool gtk_default_ = false;  // what GTK had before: kept for "no preference"
  bool wanted_ = false;       // the look asked for last
  bool applied_ = false;      // the look GTK has
  guint idle_ = 0;            // the pending apply
  GObjectPtr<GCancellable> cancel_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
};

}  // namespace brevino::shell
