/*
 * Opens certain new-window links in a separate bare window. on_decide_policy catches new-window
 * requests whose URI passes opens_in_plain_window and ignores them. It then builds a window whose
 * view shares the opener's web context but has its own content manager and settings, with
 * JavaScript markup off. keep_plain turns away each later navigation of that view except its own
 * load, and follow_title copies page titles onto the window.
 */
#include "shell/plain_window.hpp"

#include <string>

#include "shell/plain_window_rule.hpp"

namespace brevino::shell {
namespace {

void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  // A missing or empty title leaves the opener's title in place.
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

// The plain window shows the one document it opened with: it follows no link and opens
// no other window.
gboolean keep_plain(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Responses are left to the default. They are returned before the cast because only navigation
  // decisions carry a navigation action.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER)
    return FALSE;  // the window's own load
  // Every other navigation, and every new-window request, is ignored.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void open_plain_window(WebKitWebView* opener, const std::string& uri) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  // A view not yet in a window has no parent, so the new window starts with an empty title and no
  // icon.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  const char* opener_title = parent ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(win, opener_title ? opener_title : "");
  if (parent) gtk_window_set_icon(win, gtk_window_get_icon(parent));
  gtk_window_set_default_size(win, 760, 640);
  // The same web context (so assets come with their policy), but a content manager of
  // its own with no scripts and no message handler, and no page scripts at all.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener),
                                            "user-content-manager", content, "settings", settings, nullptr));
  // The view holds its own references to the content manager and settings, so the creation
  // references are dropped.
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(keep_plain), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // FALSE lets the request go on to other handlers and WebKit's default handling.
  if (!uri || !opens_in_plain_window(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  open_plain_window(view, uri);
  return TRUE;
}

}  // namespace

void take_plain_window_links(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace brevino::shell
