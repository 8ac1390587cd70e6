/*
 * Answers WebKit's file-chooser requests with a native GTK dialog. take_file_choosers connects
 * on_run_file_chooser to a view; it builds a modal open dialog from the request's MIME types and
 * multiple-selection flag, and keeps the request and the dialog alive in a heap PendingChoice
 * passed to on_response. on_response selects the chosen files or cancels, then frees the
 * PendingChoice from an idle callback.
 */
#include "shell/file_chooser.hpp"

#include <string>
#include <vector>

#include "shell/chooser_filters.hpp"
#include "shell/gobject_ptr.hpp"

namespace brevino::shell {
namespace {

// Holding both references keeps the request answerable and the dialog alive until the response
// arrives.
struct PendingChoice {
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<GtkFileChooserNative> chooser;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  std::vector<std::string> files;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) files.emplace_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
  }
  // Any response but accept, and an accept with no names, cancels, so the page always gets an
  // answer.
  if (files.empty()) {
    webkit_file_chooser_request_cancel(pending->request.get());
  } else {
    std::vector<const gchar*> list;
    for (const auto& f : files) list.push_back(f.c_str());
    // Null-terminated array; its pointers stay valid because files outlives the call.
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(pending->request.get(), list.data());
  }
  // Freed after the signal: the chooser is still emitting it.
  g_idle_add_once([](gpointer p) { delete static_cast<PendingChoice*>(p); }, pending);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  std::vector<std::string> accept;
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (const gchar* const* t = types; *t; ++t) accept.emplace_back(*t);
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view not yet in a top-level window gives the dialog no parent.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  auto* pending = new PendingChoice{
      retain(request),
      adopt(gtk_file_chooser_native_new(multiple ? "Select files" : "Select a file", parent,
                                        GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)),
  };
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser.get());
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // Each filter derived from the accept list becomes one GTK filter with its name, patterns and
  // MIME types.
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
  // TRUE tells WebKit this handler owns the request.
  return TRUE;
}

}  // namespace

void take_file_choosers(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace brevino::shell
