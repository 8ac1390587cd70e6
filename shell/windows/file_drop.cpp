#include "shell/windows/file_drop.hpp"

#include <algorithm>
#include <string>

namespace brevino::shell {
namespace {

bool context_offers_addresses(GdkDragContext* context) {
  std::vector<std::string> names;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    names.emplace_back(name ? name : "");
    g_free(name);
  }
  return offers_addresses(std::vector<std::string_view>(names.begin(), names.end()));
}

// Answers "no drop here" so the pointer shows it, and keeps the page out of the drag.
gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!context_offers_addresses(context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!context_offers_addresses(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

bool offers_addresses(const std::vector<std::string_view>& targets) {
  return std::any_of(targets.begin(), targets.end(), [](std::string_view t) {
    return t == "text/uri-list" || t == "text/x-moz-url" || t == "_NETSCAPE_URL";
  });
}

void take_address_drops(GtkWidget* view) {
  // Connected before the web view's own class handlers run, which a TRUE return skips.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}  // namespace brevino::shell
