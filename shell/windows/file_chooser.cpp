/*
 * Answers a web view's file chooser requests with a native GTK chooser whose filters come from the
 * clicked input's accept list. take_file_choosers injects a click listener into a separate script
 * world and hooks run-file-chooser. on_run_file_chooser reads the noted accept text back
 * asynchronously, and split_accept cuts it into items. show_chooser adds the request's MIME types,
 * builds the filters and shows the dialog. A heap PendingChoice holds the request and the dialog
 * until on_response answers WebKit.
 */
#include "shell/windows/file_chooser.hpp"

#include <string>
#include <vector>

#include "shell/core/gobject_ptr.hpp"
#include "shell/windows/chooser_filters.hpp"

namespace brevino::shell {
namespace {

// Nothing but on_response frees this, so the request stays unanswered and alive for as long as the
// dialog is up.
struct PendingChoice {
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<GtkFileChooserNative> chooser;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  std::vector<std::string> files;
  // Any other response, such as the dialog being dismissed, leaves the list empty and so cancels
  // the request.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) files.emplace_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
  }
  if (files.empty()) {
    webkit_file_chooser_request_cancel(pending->request.get());
  } else {
    // WebKit takes a null-terminated array of C strings; these point into `files`, which lives
    // until the call returns.
    std::vector<const gchar*> list;
    for (const auto& f : files) list.push_back(f.c_str());
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(pending->request.get(), list.data());
  }
  // Freed after the signal: the chooser is still emitting it.
  g_idle_add_once([](gpointer p) { delete static_cast<PendingChoice*>(p); }, pending);
}

// WebKit hands the chooser the accept list's MIME types only, never its extensions, so
// a script in a world of its own (which page scripts cannot reach) notes the accept
// attribute of the file input last clicked; the click comes before the chooser.
constexpr const char* kWorld = "brevino-file-chooser";
constexpr const char* kAcceptScript = R"JS(addEventListener('click', (e) => {
  const t = e.target;
  if (t instanceof HTMLInputElement && t.type === 'file') window.acceptOfLastInput = t.accept;
}, true);
)JS";

void show_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, std::vector<std::string> accept) {
  // The request's MIME types join the accept items, so they are filtered even when the script
  // noted nothing.
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (const gchar* const* t = types; *t; ++t) accept.emplace_back(*t);
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view not yet inside a window gives no parent, and the dialog opens without one.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  auto* pending = new PendingChoice{
      retain(request),
      adopt(gtk_file_chooser_native_new(multiple ? "Select files" : "Select a file", parent,
                                        GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)),
  };
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser.get());
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  for (const auto& f : chooser_filters(accept)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    for (const auto& m : f.mime_types) gtk_file_filter_add_mime_type(filter, m.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  g_signal_connect(pending->chooser.get(), "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->chooser.get()), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser.get()));
}

std::vector<std::string> split_accept(const char* text) {
  std::vector<std::string> out;
  std::string item;
  for (const char* c = text; c && *c; ++c) {
    if (*c == ',') {
      out.push_back(std::move(item));
      item.clear();
    } else {
      item += *c;
    }
  }
  if (!item.empty()) out.push_back(std::move(item));
  return out;
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  // The request must outlive the asynchronous read; the reply drops this reference after
  // show_chooser has retained it.
  g_object_ref(request);
  // Runs in the world the click script wrote to; before any file input is clicked this gives an
  // empty string, and so no items.
  const char* read = "window.acceptOfLastInput || ''";
  webkit_web_view_evaluate_javascript(
      view, read, -1, kWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* request = static_cast<WebKitFileChooserRequest*>(data);
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &raw);
        GErrorPtr error(raw);
        std::vector<std::string> accept;
        // A failed evaluation leaves `accept` empty, and the chooser still opens with the
        // request's MIME types alone.
        if (value && jsc_value_is_string(value)) {
          GCharPtr text(jsc_value_to_string(value));
          accept = split_accept(text.get());
        }
        if (value) g_object_unref(value);
        show_chooser(WEBKIT_WEB_VIEW(source), request, std::move(accept));
        g_object_unref(request);
      },
      request);
  // TRUE tells WebKit the request is handled, so it shows no chooser of its own.
  return TRUE;
}

}  // namespace

void take_file_choosers(WebKitWebView* view, WebKitUserContentManager* content) {
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kAcceptScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace brevino::shell
