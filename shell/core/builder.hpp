// The shell's application builder and the running application.
//
//   auto builder = shell::Builder::create();          // draws the per-process IPC key
//   builder->plugin(dialog).plugin(fs).plugin(opener).plugin(placard);
//   builder->invoke_handler(app_commands);           // every non-"plugin:" command
//   auto app = std::move(*builder).build(std::move(context));
//   (*app)->run();                                   // does not return
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/result.hpp"
#include "shell/core/plugin.hpp"

namespace brevino::shell {

class App;
// Harness hooks (the page driver, the benchmark); the product installs none.
using PageLoadHook = std::function<void(App&, WebKitWebView*)>;

// Names of the shell's own core plugins; a registered plugin may not use them.
bool is_reserved_plugin_name(std::string_view name);

class Builder {
 public:
  static Result<Builder> create();

  Builder& plugin(Plugin p);
  Builder& invoke_handler(InvokeHandler handler);
  // Harness hooks: an extra document-start script (after the plugins' scripts), and a
  // callback when the main window's page has finished loading.
  Builder& init_script(std::string js);
  Builder& on_page_load(PageLoadHook hook);

  const std::vector<Plugin>& plugins() const { return plugins_; }
  // The key the IPC channel will accept (the page driver hands it to forging tests).
  const std::string& ipc_key() const { return ipc_key_; }

  // Adds the core plugins, creates the window `main` from the context's WindowConfig,
  // the app scheme and the IPC channel, and runs the plugins' setup steps.
  Result<std::unique_ptr<App>> build(std::unique_ptr<config::AppContext> context) &&;

 private:
  explicit Builder(std::string key) : ipc_key_(std::move(key)) {}
  std::string ipc_key_;
  std::vector<Plugin> plugins_;
  InvokeHandler app_handler_;
  std::vector<std::string> init_scripts_;
  PageLoadHook page_load_hook_;
};

class App final : public AppHandle {
 public:
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Shows the windows, loads their pages and runs the event loop. When the loop ends
  // (last window closed, or exit requested) the process ends with the exit code.
  [[noreturn]] void run();

  void exit(int code) override;
  // Closing the main window comes here too. While a take is not saved (an upload the
  // page is sending, a save dialog not answered, a write under way) it asks whether to
  // wait for it or give it up; else it exits at once.
  void close(int code) override;
  // Whether a take is not saved yet, as the shell itself sees it.
  bool takes_unsaved() const;
  void spawn(std::function<void()> task) override;
  ManagedState& state() override;
  const config::AppContext& context() const override;

  GtkWindow* window(std::string_view label) const;
  WebKitWebView* webview(std::string_view label) const;
  std::string_view window_label_of(WebKitWebView* view) const;

  struct Impl;
  // Signal trampolines (internal).
  static void on_window_destroyed(void* link);
  static void on_load_changed(void* view, int event, void* self);

 private:
  friend class Builder;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevino::shell
