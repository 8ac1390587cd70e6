/*
 * Runs a close that must wait for unsaved work as a small state machine. request starts a poll of
 * the unsaved hook and asks the page for its close texts; show builds the modal question once,
 * from the page's answer or in English on timeout or without a view; on_response gives up, waits
 * or cancels. The close ends through finish when the poll sees nothing unsaved or the user gives
 * up, and stop returns to idle from every path, the destructor included, removing timers,
 * cancelling the fetch and disconnecting the question.
 */
#include "shell/windows/close_guard.hpp"

#include <string>
#include <utility>

#include "shell/ipc/link.hpp"

namespace brevino::shell {
namespace {

// How often the guard looks whether the take is saved: soon enough that the window
// closes as the write ends, seldom enough to cost nothing.
constexpr guint kPollMs = 100;
// The page answers in a few milliseconds; one that does not is hung or gone.
constexpr guint kTextsBoundMs = 1000;

}  // namespace

CloseGuard::CloseGuard(Hooks hooks) : hooks_(std::move(hooks)) {}

CloseGuard::~CloseGuard() { stop(true); }

void CloseGuard::request(int code, GtkWindow* parent, WebKitWebView* view) {
  // Nothing unsaved: end at once, even while an earlier question is open; stop removes it first.
  if (!hooks_.unsaved()) {
    stop(true);
    hooks_.end(code);
    return;
  }
  // A second close during one in progress only raises the question; the first code is kept.
  if (phase_ != Phase::kIdle) {
    if (question_) gtk_window_present(GTK_WINDOW(question_));
    return;
  }
  code_ = code;
  parent_ = parent;
  phase_ = Phase::kFetching;
  // The poll runs from the start, so the close can end before the question is even shown.
  poll_ = g_timeout_add(kPollMs, &CloseGuard::on_poll, this);
  if (!view) {
    show(english_close_texts());
    return;
  }
  // Whichever comes first of the page's answer and the one-second bound calls show, and show
  // cancels the other.
  fetch_ = adopt(g_cancellable_new());
  fetch_bound_ = g_timeout_add(kTextsBoundMs, &CloseGuard::on_fetch_bound, this);
  // The script returns the page global as JSON text, or "null" when it is unset.
  const std::string body = std::string("return JSON.stringify(globalThis['") + link::kCloseTextsGlobal + "'] ?? null);";
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, fetch_.get(),
                                                 &CloseGuard::on_texts, this);
}

void CloseGuard::on_texts(GObject* source, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
  GErrorPtr error(raw);
  GObjectPtr<JSCValue> held(value);
  // Cancelled: the guard may be gone, so it is not touched.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* guard = static_cast<CloseGuard*>(self);
  // A failed call or a non-string answer leaves "null", which close_texts_from turns into the
  // fallback.
  std::string text = "null";
  if (value && jsc_value_is_string(value)) {
    GCharPtr got(jsc_value_to_string(value));
    if (got) text = got.get();
  }
  guard->show(close_texts_from(text, english_close_texts()));
}

gboolean CloseGuard::on_fetch_bound(gpointer self) {
  auto* guard = static_cast<CloseGuard*>(self);
  // Cleared before show so show does not remove the source that is running; returning
  // G_SOURCE_REMOVE removes it.
  guard->fetch_bound_ = 0;
  guard->show(english_close_texts());
  return G_SOURCE_REMOVE;
}

void CloseGuard::show(const CloseTexts& texts) {
  // Only the first of the answer and the timeout shows a question; a later one, or one after stop,
  // is ignored.
  if (phase_ != Phase::kFetching) return;
  if (fetch_bound_) g_source_remove(std::exchange(fetch_bound_, 0));
  if (auto fetch = std::move(fetch_)) g_cancellable_cancel(fetch.get());
  // Kept for the waiting text shown after the wait answer.
  waiting_texts_ = texts;
  GtkWidget* q = gtk_message_dialog_new(parent_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                        "%s", texts.question.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(q), "%s", texts.detail.c_str());
  gtk_dialog_add_button(GTK_DIALOG(q), texts.give_up.c_str(), kCloseGiveUp);
  gtk_dialog_add_button(GTK_DIALOG(q), texts.wait.c_str(), kCloseWait);
  // Wait is the default response, so Enter does not give the take up.
  gtk_dialog_set_default_response(GTK_DIALOG(q), kCloseWait);
  if (parent_) {
    const char* title = gtk_window_get_title(parent_);
    if (title) gtk_window_set_title(GTK_WINDOW(q), title);
  }
  // Modal while it asks, over an open save dialog too; a wait lets go of both windows,
  // so the user can still place the take or stop the playing.
  gtk_window_set_modal(GTK_WINDOW(q), TRUE);
  gtk_widget_set_name(q, kCloseQuestionName);
  // Both handlers carry this guard as data, which is how stop disconnects them.
  g_signal_connect(q, "response", G_CALLBACK(&CloseGuard::on_response), this);
  g_signal_connect(q, "destroy", G_CALLBACK(&CloseGuard::on_question_destroyed), this);
  question_ = q;
  phase_ = Phase::kAsked;
  gtk_widget_show(q);
}

void CloseGuard::on_response(GtkDialog* dialog, gint response, gpointer self) {
  auto* guard = static_cast<CloseGuard*>(self);
  if (response == kCloseGiveUp) {
    if (guard->hooks_.give_up) guard->hooks_.give_up();
    guard->finish();
    return;
  }
  if (response == kCloseWait) {
    guard->phase_ = Phase::kWaiting;
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    // A null secondary-text clears the detail line; the final nullptr ends g_object_set's list.
    g_object_set(dialog, "text", guard->waiting_texts_.waiting.c_str(), "secondary-text", nullptr, nullptr);
    if (GtkWidget* wait = gtk_dialog_get_widget_for_response(dialog, kCloseWait)) gtk_widget_hide(wait);
    return;
  }
  guard->stop(true);  // dismissed: the close is called off, nothing is lost
}

void CloseGuard::on_question_destroyed(GtkWidget*, gpointer self) {
  auto* guard = static_cast<CloseGuard*>(self);
  // The widget is already going away, so question_ is cleared and stop is told not to destroy it
  // again.
  guard->question_ = nullptr;
  guard->stop(false);
}

gboolean CloseGuard::on_poll(gpointer self) {
  auto* guard = static_cast<CloseGuard*>(self);
  // Keeps polling while anything is unsaved, in every phase, including before the question is
  // shown.
  if (guard->hooks_.unsaved()) return G_SOURCE_CONTINUE;
  // Cleared before finish so stop does not remove the source that is running.
  guard->poll_ = 0;
  guard->finish();
  return G_SOURCE_REMOVE;
}

void CloseGuard::finish() {
  // end runs after stop, so timers and the question are gone before the program ends.
  const int code = code_;
  stop(true);
  hooks_.end(code);
}

void CloseGuard::stop(bool destroy_question) {
  phase_ = Phase::kIdle;
  if (poll_) g_source_remove(std::exchange(poll_, 0));
  if (fetch_bound_) g_source_remove(std::exchange(fetch_bound_, 0));
  // Moving fetch_ out leaves it empty; the cancel makes a pending on_texts return without touching
  // the guard.
  if (auto fetch = std::move(fetch_)) g_cancellable_cancel(fetch.get());
  if (GtkWidget* q = std::exchange(question_, nullptr)) {
    // Disconnecting first keeps destroy from calling on_question_destroyed back into a guard that
    // is stopping.
    g_signal_handlers_disconnect_by_data(q, this);
    if (destroy_question) gtk_widget_destroy(q);
  }
}

}  // namespace brevino::shell
