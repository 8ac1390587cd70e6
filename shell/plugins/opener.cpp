// The opener plugin: URLs in its scope go to the desktop's default handler through GIO
// (never through a shell command line); files are shown in the desktop's file manager
// over D-Bus; and the page script that sends plain "_blank" links here.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/core/gobject_ptr.hpp"
#include "shell/plugins/allowed_paths.hpp"
#include "shell/plugins/file_manager.hpp"
#include "shell/plugins/launch_environment.hpp"
#include "shell/plugins/page_scripts.hpp"
#include "shell/plugins/published.hpp"
#include "shell/plugins/url_scope.hpp"

namespace brevino::shell::plugins {
namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  GError* raw = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri_finish(result, &raw);
  GErrorPtr error(raw);
  if (ok)
    responder->resolve(nullptr);
  else
    responder->reject(std::string("Failed to open url: ") + (error ? error->message : "unknown error"));
}

bool open_url(Invocation& inv) {
  const auto url = inv.args().find("url");
  if (url == inv.args().end() || !url->is_string()) {
    inv.reject("invalid args `url` for command `open_url`: expected a string");
    return true;
  }
  // The page never names a program; letting it choose one is not on offer.
  if (const auto with = inv.args().find("with"); with != inv.args().end() && !with->is_null()) {
    inv.reject("invalid args `with` for command `open_url`: opening with a chosen program is not supported");
    return true;
  }
  const std::string text = url->get<std::string>();
  if (auto st = check_open_url(text, inv.global_scope()); !st) {
    inv.reject(st.error().message);
    return true;
  }
  GdkDisplay* display = gdk_display_get_default();
  auto context = display ? adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
                         : adopt(g_app_launch_context_new());
  // The handler (a browser, often WebKit- or GStreamer-based itself) runs with the desktop's
  // environment, not with what this program set for its own web view.
  for (const auto& variable : own_variables_for_launched()) {
    if (variable.value)
      g_app_launch_context_setenv(context.get(), variable.name.c_str(), variable.value->c_str());
    else
      g_app_launch_context_unsetenv(context.get(), variable.name.c_str());
  }
  g_app_info_launch_default_for_uri_async(text.c_str(), context.get(), nullptr, &launched,
                                          new Responder(inv.responder()));
  return true;
}

// {path} or {paths: [...]}: absolute paths of things that exist.
Result<std::vector<std::string>> reveal_paths(const Json& args) {
  std::vector<std::string> out;
  const auto one = args.find("path");
  const auto many = args.find("paths");
  if (one != args.end() && one->is_string()) {
    out.push_back(one->get<std::string>());
  } else if (many != args.end() && many->is_array() && !many->empty() && many->size() <= 256) {
    for (const auto& p : *many) {
      if (!p.is_string()) return make_error("invalid args `paths` for command `reveal_item_in_dir`: expected strings");
      out.push_back(p.get<std::string>());
    }
  } else {
    return make_error("invalid args `path` for command `reveal_item_in_dir`: expected a string");
  }
  for (const auto& p : out) {
    if (!normalise_path(p)) return make_error("cannot reveal \"" + p + "\": not an absolute path");
    if (!g_file_test(p.c_str(), G_FILE_TEST_EXISTS))
      return make_error("cannot reveal \"" + p + "\": it does not exist");
  }
  return out;
}

IpcReply reveal_item_in_dir(Invocation& inv) {
  auto paths = reveal_paths(inv.args());
  if (!paths) return IpcReply::failure(paths.error().message);
  if (auto st = show_in_file_manager(*paths); !st) return IpcReply::failure(st.error().message);
  return IpcReply::success(nullptr);
}

}  // namespace

Plugin opener() {
  // reveal_item_in_dir blocks on D-Bus, so it runs on the task pool.
  CommandRouter router;
  router.async("reveal_item_in_dir", &reveal_item_in_dir);
  InvokeHandler routed = std::move(router).build();
  InvokeHandler handler = [routed](Invocation& inv) -> bool {
    if (inv.command() == "open_url") return open_url(inv);
    return routed(inv);
  };
  return Plugin{"opener", opener_page_script(), std::move(handler), {}};
}

}  // namespace brevino::shell::plugins
