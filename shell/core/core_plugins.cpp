/*
 * Builds the shell's two core command routers, "app" and "window", each handed back as a Plugin
 * whose commands are all registered with sync. The app commands read the running application's
 * context through the invocation and answer "no application" when it has none; "shell_version"
 * needs no context. The window commands look up a GtkWindow by the "label" argument or, failing
 * that, by the requesting window's label, and then either read a property through the shared query
 * wrapper or switch full-screen state.
 */
#include "shell/core/core_plugins.hpp"

#include "shell/core/builder.hpp"
#include "shell/core/gobject_ptr.hpp"

namespace brevino::shell {

Plugin core_app_plugin() {
  CommandRouter r;
  // Yields null when the invocation carries no app, so each command below answers with a failure
  // instead of dereferencing it.
  auto ctx = [](Invocation& inv) -> const config::AppContext* { return inv.app() ? &inv.app()->context() : nullptr; };
  r.sync("name", [ctx](Invocation& inv) {
    const auto* c = ctx(inv);
    return c ? IpcReply::success(c->package_info.name) : IpcReply::failure("no application");
  });
  r.sync("version", [ctx](Invocation& inv) {
    const auto* c = ctx(inv);
    return c ? IpcReply::success(c->package_info.version.to_string()) : IpcReply::failure("no application");
  });
  r.sync("identifier", [ctx](Invocation& inv) {
    const auto* c = ctx(inv);
    return c ? IpcReply::success(c->config.identifier) : IpcReply::failure("no application");
  });
  r.sync("shell_version", [](Invocation&) { return IpcReply::success(kShellVersion); });
  return Plugin{"app", "", std::move(r).build(), {}};
}

Plugin core_window_plugin(App& app) {
  // A string "label" in the args overrides the requester's own window label. app.window returns
  // null for an unknown label or a window whose widget is already gone.
  auto find = [&app](Invocation& inv) -> GtkWindow* {
    std::string label = inv.request().window_label;
    if (const auto it = inv.args().find("label"); it != inv.args().end() && it->is_string())
      label = it->get<std::string>();
    return app.window(label);
  };
  // Wraps a getter so that a present but non-string label is rejected before any lookup, while an
  // absent label falls back to the caller's window. The getter's result becomes the success
  // payload: {"label": 3} fails as invalid args, and {} queries the window that sent the request.
  auto query = [find](auto fn) {
    return [find, fn](Invocation& inv) {
      if (const auto label = inv.args().find("label"); label != inv.args().end() && !label->is_string())
        return IpcReply::failure("invalid args: label must be a string");
      GtkWindow* w = find(inv);
      return w ? IpcReply::success(fn(w)) : IpcReply::failure("window not found");
    };
  };
  // Unlike query, this requires an explicit string label and a boolean value. The label is checked
  // before the lookup and the value after it, so an unknown window reports "window not found" even
  // when the value is also bad.
  auto fullscreen = [find](Invocation& inv) {
    const auto label = inv.args().find("label");
    if (label == inv.args().end() || !label->is_string())
      return IpcReply::failure("invalid args: label must be a string");
    GtkWindow* w = find(inv);
    if (!w) return IpcReply::failure("window not found");
    const auto value = inv.args().find("value");
    if (value == inv.args().end() || !value->is_boolean())
      return IpcReply::failure("invalid args: value must be a boolean");
    if (value->get<bool>())
      gtk_window_fullscreen(w);
    else
      gtk_window_unfullscreen(w);
    return IpcReply::success(nullptr);
  };
  // Reads the GDK state bits of the realised window; a window with no GdkWindow yet reports false.
  auto is_state = [](GdkWindowState flag) {
    return [flag](GtkWindow* w) {
      GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
      return g != nullptr && (gdk_window_get_state(g) & flag) != 0;
    };
  };
  CommandRouter r;
  r.sync("title",
         query([](GtkWindow* w) { return std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""); }));
  r.sync("scale_factor", query([](GtkWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); }));
  // Measures the window's child (the content area), or the window itself when it has none, and
  // multiplies by the scale factor to give device pixels: an 800x600 allocation at scale 2 returns
  // 1600x1200.
  r.sync("inner_size", query([](GtkWindow* w) {
           const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
           GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
           GtkAllocation a{};
           gtk_widget_get_allocation(child ? child : GTK_WIDGET(w), &a);
           return Json{{"width", a.width * scale}, {"height", a.height * scale}};
         }));
  // Scaled the same way as inner_size, but from the toplevel size GTK reports rather than the
  // child's allocation.
  r.sync("outer_size", query([](GtkWindow* w) {
           const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
           int width = 0, height = 0;
           gtk_window_get_size(w, &width, &height);
           return Json{{"width", width * scale}, {"height", height * scale}};
         }));
  r.sync("is_fullscreen", query(is_state(GDK_WINDOW_STATE_FULLSCREEN)));
  r.sync("is_maximized", query(is_state(GDK_WINDOW_STATE_MAXIMIZED)));
  r.sync("is_minimized", query(is_state(GDK_WINDOW_STATE_ICONIFIED)));
  r.sync("is_visible", query([](GtkWindow* w) { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))); }));
  r.sync("is_resizable", query([](GtkWindow* w) { return static_cast<bool>(gtk_window_get_resizable(w)); }));
  r.sync("is_decorated", query([](GtkWindow* w) { return static_cast<bool>(gtk_window_get_decorated(w)); }));
  // The look the window's toolkit settings give it: GTK's dark preference (which the
  // desktop's setting or a configured theme sets) or a dark theme by name.
  r.sync("theme", query([](GtkWindow* w) {
           gboolean prefer_dark = FALSE;
           gchar* name = nullptr;
           g_object_get(gtk_widget_get_settings(GTK_WIDGET(w)), "gtk-application-prefer-dark-theme", &prefer_dark,
                        "gtk-theme-name", &name, nullptr);
           // Frees the string g_object_get returned; a null theme name counts as not dark.
           GCharPtr theme_name(name);
           const bool dark_name = theme_name && g_str_has_suffix(theme_name.get(), "-dark");
           return std::string(prefer_dark || dark_name ? "dark" : "light");
         }));
  r.sync("set_fullscreen", fullscreen);
  // Both command names share the same handler, so simple full-screen behaves exactly like ordinary
  // full-screen.
  r.sync("set_simple_fullscreen", fullscreen);
  return Plugin{"window", "", std::move(r).build(), {}};
}

}  // namespace brevino::shell
