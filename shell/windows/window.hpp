// One native window holding a web view, made from a WindowConfig.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/application_config.hpp"
#include "config/window_icon.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell {

class NativeWindow {
 public:
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  WebKitUserContentManager* content_manager() const { return content_.get(); }
  const std::string& start_url() const { return start_url_; }

  // `scripts` are injected at document start in this order (top frame only).
  static std::unique_ptr<NativeWindow> create(const config::WindowConfig& config, WebKitWebContext* context,
                                              const config::WindowIcon& icon, const std::vector<std::string>& scripts);

  void show_and_load();
  void forget_widget() { window_ = nullptr; }  // the toolkit destroyed it

  // From now on `sink` gets the window-state event's payload, {label, fullscreen}, each
  // time the window's full-screen state changes, whoever changed it (the page, a key of
  // the window manager, another program).
  void report_fullscreen(std::function<void(const Json&)> sink);

  // From now on a close of the window (its close button, the window manager) first asks
  // `hold`: true keeps the window open, and `hold` has taken the close over.
  void hold_close(std::function<bool()> hold);

 private:
  NativeWindow() = default;
  static gboolean on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  std::string label_;
  std::string start_url_;
  GtkWidget* window_ = nullptr;    // a toplevel, owned by the toolkit until destroyed
  WebKitWebView* view_ = nullptr;  // child of window_
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<GdkPixbuf> icon_;
  config::WindowConfig config_;
  std::function<void(const Json&)> state_sink_;
  std::function<bool()> close_hold_;
};

}  // namespace brevino::shell
