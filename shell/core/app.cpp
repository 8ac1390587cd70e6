#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/build_settings.hpp"
#include "config/endpoints.hpp"
#include "shell/assets/asset_scheme.hpp"
#include "shell/core/builder.hpp"
#include "shell/core/core_plugins.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/core/main_thread.hpp"
#include "shell/core/task_pool.hpp"
#include "shell/files/atomic_write.hpp"
#include "shell/ipc/bridge.hpp"
#include "shell/ipc/dispatcher.hpp"
#include "shell/ipc/ipc_channel.hpp"
#include "shell/ipc/link.hpp"
#include "shell/plugins/event_bus.hpp"
#include "shell/plugins/published.hpp"
#include "shell/plugins/unsaved_work.hpp"
#include "shell/windows/close_guard.hpp"
#include "shell/windows/plain_window.hpp"
#include "shell/windows/theme.hpp"
#include "shell/windows/web_process_watch.hpp"
#include "shell/windows/window.hpp"

namespace brevino::shell {

namespace {
// When the window closes, the writes the page asked for are given this long to finish;
// those that cannot are given up (their temporary files removed) and given a little more.
constexpr auto kWritesBound = std::chrono::seconds(15);
constexpr auto kGivenUpBound = std::chrono::seconds(2);

constexpr std::array<std::string_view, 10> kReserved = {"core", "app",       "event", "image",   "menu",
                                                        "path", "resources", "tray",  "webview", "window"};
}  // namespace

bool is_reserved_plugin_name(std::string_view name) {
  return std::find(kReserved.begin(), kReserved.end(), name) != kReserved.end();
}

struct App::Impl {
  std::unique_ptr<config::AppContext> context;
  ManagedState state;
  std::unique_ptr<TaskPool> pool;
  std::unique_ptr<Dispatcher> dispatcher;
  IpcChannel channel;
  AssetServer asset_server{};
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> web_context;
  std::vector<std::unique_ptr<NativeWindow>> windows;
  std::unique_ptr<ThemeFollower> theme;
  PageLoadHook page_load_hook;
  std::unique_ptr<CloseGuard> close_guard;
  int exit_code = 0;
  bool exit_requested = false;
  bool loop_running = false;
  bool loop_ended = false;
};

Result<Builder> Builder::create() {
  std::array<unsigned char, 16> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("the system random source failed: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  std::string key;
  for (unsigned char b : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    key += hex;
  }
  return Builder(std::move(key));
}

Builder& Builder::plugin(Plugin p) {
  plugins_.push_back(std::move(p));
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  app_handler_ = std::move(handler);
  return *this;
}
Builder& Builder::init_script(std::string js) {
  init_scripts_.push_back(std::move(js));
  return *this;
}
Builder& Builder::on_page_load(PageLoadHook hook) {
  page_load_hook_ = std::move(hook);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(std::unique_ptr<config::AppContext> context) && {
  if (!context || !context->assets) return make_error("no application context");
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const auto& p = plugins_[i];
    if (p.name.empty()) return make_error("a plugin has no name");
    if (is_reserved_plugin_name(p.name)) return make_error("plugin name '" + p.name + "' is reserved by the shell");
    for (std::size_t j = 0; j < i; ++j)
      if (plugins_[j].name == p.name) return make_error("plugin '" + p.name + "' is registered twice");
  }
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display (gtk_init failed)");
  // Held from here to the end, so that no worker ever runs main-thread work itself.
  if (!hold_main_context()) return make_error("the main context is held by another thread");

  auto impl = std::make_unique<App::Impl>();
  impl->context = std::move(context);
  impl->page_load_hook = std::move(page_load_hook_);
  std::unique_ptr<App> app(new App(std::move(impl)));
  App::Impl& im = *app->impl_;
  const auto& cfg = im.context->config;

  App* raw_app = app.get();
  // The core plugins, then the registered ones; all reach the dispatcher by name.
  im.pool = std::make_unique<TaskPool>(4, [] { g_main_context_wakeup(nullptr); });
  // Replies reach WebKit on the main thread only, and not at all once the pages are gone
  // (the close waits for tasks after the windows are torn down).
  im.dispatcher =
      std::make_unique<Dispatcher>(im.context->authority, app.get(), [raw_app](std::function<void()> reply) {
        post_to_main([raw_app, reply = std::move(reply)] {
          if (!raw_app->impl_->loop_ended) reply();
        });
      });
  im.dispatcher->set_app_handler(std::move(app_handler_));
  std::vector<Plugin> all;
  all.push_back(core_app_plugin());
  all.push_back(core_window_plugin(*app));
  all.push_back(plugins::event_plugin(*app));
  for (auto& p : plugins_) all.push_back(std::move(p));
  for (auto& p : all) im.dispatcher->add_plugin_handler(p.name, p.invoke_handler);

  // The web context: persistent storage under the user's data directory.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + cfg.identifier;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + cfg.identifier;
  im.data_manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                          "base-cache-directory", cache_dir.c_str(), nullptr));
  im.web_context = adopt(webkit_web_context_new_with_website_data_manager(im.data_manager.get()));
  webkit_web_context_set_cache_model(im.web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  im.asset_server = AssetServer{im.context->assets.get(), &cfg.app.csp};
  register_asset_scheme(im.web_context.get(), &im.asset_server);
  im.channel.key = ipc_key_;
  // Large bodies wait on the disk, in the program's cache folder (or the system's
  // temporary folder when that cannot take them): linked from there into the chosen
  // folder when it is on the same file system, else copied by the kernel.
  im.channel.uploads = UploadTable(link::kUploadChunk, {cache_dir, g_get_tmp_dir()});
  im.channel.label_of = [raw_app](WebKitWebView* view) -> std::optional<std::string> {
    const auto label = raw_app->window_label_of(view);
    if (label.empty()) return std::nullopt;
    return std::string(label);
  };
  im.channel.dispatch = [raw_app](IpcRequest req, Responder::Sink sink) {
    raw_app->impl_->dispatcher->dispatch(std::move(req), std::move(sink));
  };
  register_ipc_scheme(im.web_context.get(), &im.channel);

  // The windows, with the bridge first, then the plugins' page scripts in order.
  // The page's configuration comes from the build settings, as the policy's origins do.
  const Json page_config = {{"accountServiceOrigin", cfg.app.account_service_origin}};
  for (const auto& wc : cfg.app.windows) {
    if (!wc.create) continue;
    std::vector<std::string> scripts{bridge_script(ipc_key_, wc.label, page_config)};
    for (const auto& p : all)
      if (!p.page_script.empty()) scripts.push_back(p.page_script);
    for (const auto& s : init_scripts_) scripts.push_back(s);
    auto window = NativeWindow::create(wc, im.web_context.get(), im.context->default_window_icon, scripts);
    attach_script_channel(window->content_manager(), window->view(), &im.channel);
    take_plain_window_links(window->view(), im.context->assets.get());
    im.windows.push_back(std::move(window));
  }
  if (im.windows.empty()) return make_error("the configuration creates no window");
  // One toolkit setting serves every window: the main window's theme decides it.
  const auto main_config = std::find_if(cfg.app.windows.begin(), cfg.app.windows.end(),
                                        [](const auto& wc) { return wc.label == config::kMainWindowLabel; });
  im.theme = std::make_unique<ThemeFollower>(
      gtk_settings_get_default(),
      main_config != cfg.app.windows.end() ? main_config->theme : std::optional<config::WindowConfig::Theme>());

  im.close_guard = std::make_unique<CloseGuard>(CloseGuard::Hooks{[raw_app] { return raw_app->takes_unsaved(); },
                                                                  [raw_app](int code) { raw_app->exit(code); },
                                                                  [] { plugins::abandon_writes(); }});

  // The plugins' setup steps, in registration order.
  for (auto& p : all) {
    if (!p.setup) continue;
    if (auto st = p.setup(*app); !st) return make_error("plugin '" + p.name + "' setup failed: " + st.error().message);
  }
  // Each window tells its pages when its full-screen state changes, whoever changed it.
  if (const auto bus = app->state().try_get<plugins::EventBus>()) {
    for (auto& w : im.windows)
      w->report_fullscreen([bus](const Json& payload) { bus->emit(link::kWindowStateEvent, payload); });
  }
  return app;
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::~App() = default;

void App::exit(int code) {
  if (!on_main_thread()) {
    post_to_main([this, code] { exit(code); });  // from a worker: decide on the main thread
    return;
  }
  if (impl_->exit_requested) return;  // the first exit request decides the status
  impl_->exit_requested = true;
  impl_->exit_code = code;
  if (impl_->loop_ended) {  // the event loop can no longer take it: end now
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (impl_->loop_running) post_to_main([] { gtk_main_quit(); });
}

void App::close(int code) {
  if (!on_main_thread()) {
    post_to_main([this, code] { close(code); });
    return;
  }
  if (impl_->exit_requested || impl_->loop_ended || !impl_->loop_running) {
    exit(code);
    return;
  }
  impl_->close_guard->request(code, window(config::kMainWindowLabel), webview(config::kMainWindowLabel));
}

bool App::takes_unsaved() const {
  return impl_->channel.uploads.size() > 0 || plugins::unsaved_count(plugins::Unsaved::kSaveDialog) > 0 ||
         plugins::unsaved_count(plugins::Unsaved::kWrite) > 0;
}

void App::spawn(std::function<void()> task) { impl_->pool->spawn(std::move(task)); }
ManagedState& App::state() { return impl_->state; }
const config::AppContext& App::context() const { return *impl_->context; }

GtkWindow* App::window(std::string_view label) const {
  for (const auto& w : impl_->windows)
    if (w->label() == label && w->window()) return w->window();
  return nullptr;
}
WebKitWebView* App::webview(std::string_view label) const {
  for (const auto& w : impl_->windows)
    if (w->label() == label && w->window()) return w->view();
  return nullptr;
}
std::string_view App::window_label_of(WebKitWebView* view) const {
  for (const auto& w : impl_->windows)
    if (w->view() == view && w->window()) return w->label();
  return {};
}

namespace {
using WindowLink = std::pair<App*, NativeWindow*>;
}  // namespace

void App::on_window_destroyed(void* data) {
  auto* link = static_cast<WindowLink*>(data);
  if (link->first->impl_->loop_ended) return;  // the teardown after the loop
  link->second->forget_widget();
  bool any = false;
  for (const auto& other : link->first->impl_->windows) any = any || other->window() != nullptr;
  if (!any) link->first->exit(0);
}

void App::on_load_changed(void* view, int event, void* data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<App*>(data);
  if (self->impl_->page_load_hook) self->impl_->page_load_hook(*self, static_cast<WebKitWebView*>(view));
}

namespace {
void destroyed_cb(GtkWidget*, gpointer data) { App::on_window_destroyed(data); }
void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  App::on_load_changed(view, static_cast<int>(event), data);
}
void free_link(gpointer p, GClosure*) { delete static_cast<WindowLink*>(p); }
}  // namespace

void App::run() {
  Impl& im = *impl_;
  for (auto& w : im.windows) {
    g_signal_connect_data(w->window(), "destroy", G_CALLBACK(destroyed_cb), new WindowLink(this, w.get()), free_link,
                          static_cast<GConnectFlags>(0));
    if (im.page_load_hook && w->label() == config::kMainWindowLabel)
      g_signal_connect(w->view(), "load-changed", G_CALLBACK(load_changed_cb), this);
    watch_web_process(*w, [this](int status) { exit(status); });
    // The main window's close button does what a quit does: an unsaved take is asked about.
    if (w->label() == config::kMainWindowLabel)
      w->hold_close([this] {
        if (!takes_unsaved()) return false;
        close(0);
        return true;
      });
    w->show_and_load();
  }
  if (!im.exit_requested) {
    im.loop_running = true;
    gtk_main();
    im.loop_running = false;
  }
  im.loop_ended = true;
  im.close_guard.reset();
  // Tear the windows down so that the web view's processes end, then end the process.
  for (auto& w : im.windows) w.reset();
  im.windows.clear();
  im.web_context.reset();
  im.data_manager.reset();
  // The window is gone; tasks under way, a file write among them, still run. What they
  // hand to the main thread runs here, on it (their replies are dropped unsent).
  TaskPool& pool = *im.pool;
  const auto pool_idle = [&pool] { return pool.idle(); };
  bool idle = wait_serving_main(pool_idle, std::chrono::steady_clock::now() + kWritesBound);
  if (!idle) {
    plugins::abandon_writes();
    idle = wait_serving_main(pool_idle, std::chrono::steady_clock::now() + kGivenUpBound);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::fflush(nullptr);
  // A task that never returns must not see the process's objects destroyed under it.
  if (!idle) std::_Exit(im.exit_code);
  std::exit(im.exit_code);
}

}  // namespace brevino::shell
