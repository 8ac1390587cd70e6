/*
 * Hooks web-process-terminated on a window's view: each unplanned loss is counted in a
 * WebProcessLosses and answered by loading the start URL again from an idle callback, until the
 * count passes its bound; then a modal error dialog opens and, once it closes, the give-up
 * callback gets kWebProcessLostStatus. The Watch holding this state belongs to the signal handler
 * and is freed with it. on_page_gone separately tells callers when a page ends, by a new
 * document's commit or by a process loss, through closures that each carry their own copy of the
 * callback.
 */
#include "shell/windows/web_process_watch.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "shell/core/gobject_ptr.hpp"
#include "shell/windows/web_process_losses.hpp"

namespace brevino::shell {

namespace {

// Per-view state of the handler; once gave_up is set, later losses are ignored.
struct Watch {
  GtkWindow* window;
  std::string url;
  std::function<void(int)> give_up;
  WebProcessLosses losses;
  bool gave_up = false;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    default: return "ended";
  }
}

// After the signal, not inside it: the view is between two processes while it is emitted.
struct Reload {
  GObjectPtr<WebKitWebView> view;
  std::string url;
};

// Loads the start URL kept in the watch, not the view's current address, so a page that had moved
// on comes back at its start.
gboolean reload(gpointer data) {
  auto* r = static_cast<Reload*>(data);
  webkit_web_view_load_uri(r->view.get(), r->url.c_str());
  return G_SOURCE_REMOVE;
}

void free_reload(gpointer data) { delete static_cast<Reload*>(data); }

void on_dialog_response(GtkDialog* dialog, gint, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  watch->give_up(kWebProcessLostStatus);
}

// The count shown is recent() at this moment, the losses still inside the window including this
// one: with the defaults, 4 within 60 seconds.
void show_give_up(Watch& watch) {
  GtkWidget* dialog = gtk_message_dialog_new(
      watch.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
      GTK_BUTTONS_CLOSE, "Brevino has stopped working");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The player's page stopped unexpectedly %zu times within %lld seconds, so Brevino is closing. "
      "Your settings are kept. Start Brevino again to go on playing.",
      watch.losses.recent(),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(WebProcessLosses::kWindow).count()));
  gtk_window_set_title(GTK_WINDOW(dialog), "Brevino has stopped working");
  // The handler gets a pointer to the Watch, which the view's handler owns.
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), &watch);
  gtk_widget_show_all(dialog);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  // Ended on purpose: by the shell itself at teardown.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || watch->gave_up) return;
  const auto decision = watch->losses.lost(WebProcessLosses::Clock::now());
  if (decision == WebProcessLosses::Decision::reload) {
    std::fprintf(stderr, "brevino: the page's web process %s; loading the page again\n", reason_text(reason));
    // free_reload deletes the Reload when the idle source is removed, after it has run once.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, reload, new Reload{retain(view), watch->url}, free_reload);
    return;
  }
  std::fprintf(stderr, "brevino: the page's web process %s again, %zu times within a minute; giving up\n",
               reason_text(reason), watch->losses.recent());
  // Set before the dialog opens, so any loss from here on takes the early return above.
  watch->gave_up = true;
  show_give_up(*watch);
}

void free_watch(gpointer data, GClosure*) { delete static_cast<Watch*>(data); }

using Gone = std::function<void()>;

// Only the commit counts: the started, redirected and finished events of the same load do not, so
// one reload calls gone once.
void gone_on_commit(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) (*static_cast<Gone*>(data))();
}

// Ended by the shell itself only at teardown, while the windows are being destroyed: no page comes after it.
void gone_on_end(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) (*static_cast<Gone*>(data))();
}

// Each closure owns a heap copy of gone, deleted by its finalizer, so the two signals never share
// one callback object.
void connect_gone(WebKitWebView* view, GObject* owner, const char* signal, GCallback callback, const Gone& gone) {
  GClosure* closure =
      g_cclosure_new(callback, new Gone(gone), [](gpointer p, GClosure*) { delete static_cast<Gone*>(p); });
  // Invalidated, and so disconnected, when the owner goes.
  if (owner) g_object_watch_closure(owner, closure);
  g_signal_connect_closure(view, signal, closure, FALSE);
}

}  // namespace

// Nothing is connected for a null view or an empty gone. A loss followed by the reload's commit
// calls gone twice, once from each handler.
void on_page_gone(WebKitWebView* view, GObject* owner, std::function<void()> gone) {
  if (!view || !gone) return;
  connect_gone(view, owner, "load-changed", G_CALLBACK(gone_on_commit), gone);
  connect_gone(view, owner, "web-process-terminated", G_CALLBACK(gone_on_end), gone);
}

void watch_web_process(const NativeWindow& window, std::function<void(int)> give_up) {
  if (!window.view() || !window.window()) return;
  // The Watch copies the start URL into its own string, so reloads do not read it from the window
  // object.
  auto* watch = new Watch{window.window(), window.start_url(), std::move(give_up), WebProcessLosses{}};
  // The watch lives as long as the view's handler: the view frees it when it goes.
  g_signal_connect_data(window.view(), "web-process-terminated", G_CALLBACK(on_terminated), watch, free_watch,
                        static_cast<GConnectFlags>(0));
}

}  // namespace brevino::shell
