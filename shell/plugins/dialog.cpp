// The dialog plugin: "save" with the native file chooser, and the page script that
// routes alert/confirm to its message command (which the capability does not grant).
#include "shell/plugins/dialog.hpp"

#include <memory>

#include "shell/core/builder.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/plugins/allowed_paths.hpp"
#include "shell/plugins/page_scripts.hpp"
#include "shell/plugins/published.hpp"
#include "shell/plugins/unsaved_work.hpp"
#include "shell/windows/web_process_watch.hpp"

namespace brevino::shell::plugins {
namespace {

void start_in(GtkFileChooser* chooser, const std::string& default_path) {
  const auto slash = default_path.rfind('/');
  if (slash == std::string::npos) {
    gtk_file_chooser_set_current_name(chooser, default_path.c_str());
    return;
  }
  const std::string folder = slash == 0 ? "/" : default_path.substr(0, slash);
  const std::string name = default_path.substr(slash + 1);
  if (default_path.front() == '/' && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
}

// What the chooser holds until it answers: the page's answer and the request whose
// first extension a bare name gets.
struct PendingSave {
  SaveAnswer answer;
  SaveDialogRequest request;
};

void answer_and_close(GtkWidget* chooser, PendingSave* pending, std::optional<std::string> path) {
  SaveAnswer answer = std::move(pending->answer);
  pending->answer = nullptr;
  gtk_widget_destroy(chooser);  // also ends a question still open over it
  if (answer) answer(std::move(path));
}

// GTK's own overwrite question would ask about the name as typed; the question is asked
// here about the name that is written, in GTK's words (and so in its translations).
void ask_to_replace(GtkWidget* chooser, PendingSave* pending, const std::string& path) {
  GCharPtr name(g_filename_display_basename(path.c_str()));
  GCharPtr dir(g_path_get_dirname(path.c_str()));
  GCharPtr folder(g_filename_display_basename(dir.get()));
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      g_dgettext("gtk30", "A file named \u201c%s\u201d already exists.  Do you want to replace it?"), name.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      g_dgettext("gtk30", "The file already exists in \u201c%s\u201d.  Replacing it will overwrite its contents."),
      folder.get());
  gtk_dialog_add_buttons(GTK_DIALOG(question), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
                         g_dgettext("gtk30", "_Replace"), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  struct Question {
    GtkWidget* chooser;
    PendingSave* pending;
    std::string path;
  };
  g_signal_connect_data(
      question, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        auto* q = static_cast<Question*>(data);
        if (response == GTK_RESPONSE_ACCEPT)
          answer_and_close(q->chooser, q->pending, q->path);
        else
          gtk_widget_destroy(GTK_WIDGET(self));  // back to the chooser, to choose again
      }),
      new Question{chooser, pending, path}, [](gpointer p, GClosure*) { delete static_cast<Question*>(p); },
      static_cast<GConnectFlags>(0));
  gtk_widget_show(question);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingSave*>(data);
  if (!pending->answer) return;
  if (response != GTK_RESPONSE_ACCEPT) {
    answer_and_close(GTK_WIDGET(dialog), pending, std::nullopt);
    return;
  }
  GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
  if (!file) {
    answer_and_close(GTK_WIDGET(dialog), pending, std::nullopt);
    return;
  }
  const std::string path = with_default_extension(file.get(), pending->request);
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    ask_to_replace(GTK_WIDGET(dialog), pending, path);
    return;
  }
  answer_and_close(GTK_WIDGET(dialog), pending, path);
}

}  // namespace

void gtk_save_dialog(const SaveDialogRequest& request, GtkWindow* parent, SaveAnswer answer) {
  GtkWidget* widget =
      gtk_file_chooser_dialog_new(request.title ? request.title->c_str() : "Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(widget);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  // The overwrite question is ours: it must name the file actually written (on_response).
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.default_path) start_in(chooser, *request.default_path);
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filter, e == "*" ? "*" : ("*." + e).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // The answer lives as long as the dialog; the response hands it on exactly once.
  auto* pending = new PendingSave{std::move(answer), request};
  g_signal_connect_data(
      widget, "response", G_CALLBACK(on_response), pending,
      [](gpointer p, GClosure*) { delete static_cast<PendingSave*>(p); }, static_cast<GConnectFlags>(0));
  // A chooser left over a page that went (a reload, a lost web process) asks for no one.
  GtkWidget* child = parent ? gtk_bin_get_child(GTK_BIN(parent)) : nullptr;
  if (child && WEBKIT_IS_WEB_VIEW(child))
    on_page_gone(WEBKIT_WEB_VIEW(child), G_OBJECT(widget),
                 [widget, pending] { answer_and_close(widget, pending, std::nullopt); });
  gtk_widget_show(widget);
}

Plugin dialog() {
  InvokeHandler handler = [](Invocation& inv) -> bool {
    if (inv.command() != "save") return false;
    auto request = parse_save_args(inv.args());
    if (!request) {
      inv.reject(request.error().message);
      return true;
    }
    AppHandle* app = inv.app();
    const auto slot = app ? app->state().try_get<SaveDialogSlot>() : nullptr;
    const auto paths = app ? app->state().try_get<AllowedPaths>() : nullptr;
    SaveDialogBackend backend = slot ? slot->get() : SaveDialogBackend();
    if (!backend || !paths) {
      inv.reject("the save dialog is not available");
      return true;
    }
    auto* shell_app = dynamic_cast<App*>(app);
    GtkWindow* parent = shell_app ? shell_app->window(inv.request().window_label) : nullptr;
    Responder responder = inv.responder();
    // Until it answers, a close asks first: the take it places is not saved yet.
    auto open = std::make_shared<UnsavedMark>(Unsaved::kSaveDialog);
    // An answer that comes after the asking page went allows no path and goes to no one.
    auto gone = std::make_shared<bool>(false);
    auto asking = std::make_shared<GObjectPtr<GObject>>(adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))));
    if (WebKitWebView* view = shell_app ? shell_app->webview(inv.request().window_label) : nullptr)
      on_page_gone(view, asking->get(), [gone] { *gone = true; });
    backend(*request, parent,
            [responder, paths, request = *request, open, gone, asking](std::optional<std::string> chosen) mutable {
              open.reset();
              if (*gone) {
                responder.reject("the page that asked is gone");
                return;
              }
              if (!chosen) {
                responder.resolve(nullptr);
                return;
              }
              // Whatever answered (the chooser, or a harness in its place), a bare name gets the
              // take's extension here, so the name written is the one handed back.
              const auto path = std::optional<std::string>(with_default_extension(*chosen, request));
              // What the user chose becomes writable for the rest of this run.
              if (!paths->allow(*path)) {
                responder.reject("the chosen path \"" + *path + "\" is not an absolute file path");
                return;
              }
              responder.resolve(*path);
            });
    return true;
  };
  auto setup = [](AppHandle& app) -> Status {
    app.state().manage(AllowedPaths{});
    app.state().manage(SaveDialogSlot(&gtk_save_dialog));
    return ok_status();
  };
  return Plugin{"dialog", dialog_page_script(), std::move(handler), std::move(setup)};
}

}  // namespace brevino::shell::plugins
