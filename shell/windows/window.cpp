/*
 * Builds a NativeWindow in a fixed order: a user content manager with the given scripts, limited
 * to our own pages, then a toplevel set from the WindowConfig with its icon and optional
 * background colour, then the web view on that content manager and the shared context, with its
 * settings and the shell's handlers, added as the window's only child. Nothing is shown or loaded
 * at creation; show_and_load does both later from the stored config. report_fullscreen and
 * hold_close each connect their signal at most once and keep their callback in the object, which
 * the static handlers reach through the pointer passed as user data.
 */
#include "shell/windows/window.hpp"

#include <cstdio>
#include <utility>

#include "config/endpoints.hpp"
#include "shell/assets/own_origin.hpp"
#include "shell/windows/file_chooser.hpp"
#include "shell/windows/file_drop.hpp"
#include "shell/windows/navigation_policy.hpp"
#include "shell/windows/option_menu.hpp"

namespace brevino::shell {

NativeWindow::~NativeWindow() {
  // exchange clears window_ before the destroy, so the member is already null while the toolkit
  // tears the widget down.
  if (GtkWidget* w = std::exchange(window_, nullptr)) gtk_widget_destroy(w);
}

std::unique_ptr<NativeWindow> NativeWindow::create(const config::WindowConfig& cfg, WebKitWebContext* context,
                                                   const config::WindowIcon& icon,
                                                   const std::vector<std::string>& scripts) {
  std::unique_ptr<NativeWindow> w(new NativeWindow());
  w->label_ = cfg.label;
  w->config_ = cfg;
  // The config's url is joined to the origin with one slash: a url "index.html" gives the origin
  // plus "/index.html".
  w->start_url_ = std::string(config::kAppOrigin) + "/" + cfg.url;

  w->content_ = adopt(webkit_user_content_manager_new());
  // The bridge and the page scripts carry the IPC key: our own documents only.
  const char* const own_pages[] = {kOwnPagesPattern, nullptr};
  // Added in the given order, so they run in that order at document start; the manager keeps the
  // script after our unref.
  for (const auto& js : scripts) {
    WebKitUserScript* script = webkit_user_script_new(js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(w->content_.get(), script);
    webkit_user_script_unref(script);
  }

  w->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window_);
  gtk_window_set_title(win, cfg.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  // Hints are set only when either minimum is given; the missing one becomes 0, so min_width 400
  // alone gives 400 by 0.
  if (cfg.min_width || cfg.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(cfg.min_width.value_or(0));
    geometry.min_height = static_cast<int>(cfg.min_height.value_or(0));
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (cfg.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(win, cfg.resizable);
  gtk_window_set_decorated(win, cfg.decorations);
  gtk_window_set_deletable(win, cfg.closable);
  gtk_window_set_keep_above(win, cfg.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, cfg.skip_taskbar);
  gtk_window_set_accept_focus(win, cfg.focusable);

  // The pixbuf uses icon.rgba in place with no destroy function: rows of width*4 bytes of 8-bit
  // RGBA, so those pixels must outlive icon_.
  w->icon_ = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                            icon.width * 4, nullptr, nullptr));
  gtk_window_set_icon(win, w->icon_.get());

  // Opaque black unless a colour is configured; channels scale from 0–255 to 0–1, so 128 gives
  // about 0.502.
  GdkRGBA background{0, 0, 0, 1};
  if (cfg.background_color) {
    const auto c = *cfg.background_color;
    background = GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    char css[96];
    // The window's CSS takes only r, g and b; the alpha reaches the view's background colour
    // alone.
    std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", c.r, c.g, c.b);
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w->window_), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  // The page is our own player: its sound starts on any press, also when a context is
  // made after the first one (a replaced engine) once the press's gesture has lapsed.
  auto policies = adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // The view is created floating; gtk_container_add at the end sinks it, and the window then owns
  // it.
  w->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          w->content_.get(), "website-policies", policies.get(), nullptr));
  if (cfg.background_color) {
    // The web view draws its background colour only in a window with an RGBA visual
    // that lets its children paint (WebKitGTK's documented condition).
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_window_get_screen(win))) {
      gtk_widget_set_visual(w->window_, rgba);
      gtk_widget_set_app_paintable(w->window_, TRUE);
    }
    webkit_web_view_set_background_color(w->view_, &background);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(w->view_);
  // Developer tools stay off unless devtools is set to true.
  webkit_settings_set_enable_developer_extras(settings, cfg.devtools.value_or(false));
  // Page script cannot open windows on its own, without a user gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The shell's handlers are attached before the view joins the window and before any load starts.
  if (cfg.drag_drop_enabled) take_address_drops(GTK_WIDGET(w->view_));
  take_file_choosers(w->view_, w->content_.get());
  take_option_menus(w->view_);
  keep_to_own_origin(w->view_);
  gtk_container_add(GTK_CONTAINER(w->window_), GTK_WIDGET(w->view_));
  return w;
}

void NativeWindow::report_fullscreen(std::function<void(const Json&)> sink) {
  // A second call, or a call after forget_widget, keeps the first sink and drops the new one.
  if (!window_ || state_sink_) return;
  state_sink_ = std::move(sink);
  // The window outlives its widget's signals: the widget is destroyed first, in the destructor.
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state_event), this);
}

gboolean NativeWindow::on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // Only changes that touch the full-screen bit are reported, with its new value; maximise or
  // focus changes pass by.
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && w->state_sink_)
    w->state_sink_(
        Json{{"label", w->label_}, {"fullscreen", (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0}});
  return FALSE;  // the toolkit's own handling goes on
}

void NativeWindow::hold_close(std::function<bool()> hold) {
  // As with the sink, only the first hold is kept.
  if (!window_ || close_hold_) return;
  close_hold_ = std::move(hold);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
}

gboolean NativeWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // TRUE stops the toolkit's default close, which destroys the window; with no hold the close goes
  // on.
  return w->close_hold_ && w->close_hold_() ? TRUE : FALSE;
}

void NativeWindow::show_and_load() {
  if (!window_) return;
  // Maximise and full screen are asked before showing, so the first map can use them; focus is
  // asked only for a visible window, and the page loads even when the window stays hidden.
  if (config_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (config_.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (config_.visible) gtk_widget_show_all(window_);
  if (config_.focus && config_.visible) gtk_window_present(GTK_WINDOW(window_));
  webkit_web_view_load_uri(view_, start_url_.c_str());
}

}  // namespace brevino::shell
