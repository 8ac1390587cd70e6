// Holds a close of the main window (or a quit) back while a take is not saved: a
// dialog over the window asks whether to wait for it or to give it up. While it waits
// it says so, and the give-up button stays. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/core/gobject_ptr.hpp"
#include "shell/windows/close_texts.hpp"

namespace brevino::shell {

// The question's widget name and its answers, for a test harness that answers it.
inline constexpr const char* kCloseQuestionName = "brevino-close-question";
inline constexpr int kCloseWait = 1;
inline constexpr int kCloseGiveUp = 2;

class CloseGuard {
 public:
  struct Hooks {
    std::function<bool()> unsaved;  // whether anything the user saves is still under way
    std::function<void(int)> end;   // ends the program with this status
    std::function<void()> give_up;  // stops what is under way, before the end
  };
  explicit CloseGuard(Hooks hooks);
  ~CloseGuard();
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

  // Ends at once when nothing is unsaved. Else asks over `parent`, in the words the page
  // in `view` offers (English when it offers none within a second: a hung page cannot
  // hold the question back), and ends once nothing is unsaved or the user gives up.
  // Escape (or the question's close button) cancels the close: the program goes on.
  void request(int code, GtkWindow* parent, WebKitWebView* view);
  bool asking() const { return phase_ != Phase::kIdle; }

 private:
  enum class Phase { kIdle, kFetching, kAsked, kWaiting };
  void show(const CloseTexts& texts);
  void stop(bool destroy_question);
  void finish();
  static gboolean on_poll(gpointer self);
  static gboolean on_fetch_bound(gpointer self);
  static void on_texts(GObject* source, GAsyncResult* result, gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  static void on_question_destroyed(GtkWidget*, gpointer self);

  Hooks hooks_;
  Phase phase_ = Phase::kIdle;
  int code_ = 0;
  GtkWindow* parent_ = nullptr;
  GtkWidget* question_ = nullptr;  // a toplevel, destroyed here (or with its parent)
  guint poll_ = 0;
  guint fetch_bound_ = 0;
  GObjectPtr<GCancellable> fetch_;
  CloseTexts waiting_texts_;
};

}  // namespace brevino::shell
