/*
 * Opens some links of the main view in a separate, locked-down window instead of a browser window.
 * take_plain_window_links hooks new-window decisions, and on_decide_policy picks the addresses
 * opens_in_plain_window accepts. open_plain_window first brings forward a window already showing
 * the same address for the same parent. Otherwise fetch_document gets the bytes itself, from a
 * data: address or the asset source, and readable_document renders text types. Anything else is
 * loaded by the new view directly. Each window carries its address under kDocumentKey so find_open
 * can match it, and keep_plain stops it from going anywhere else.
 */
#include "shell/windows/plain_window.hpp"

#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "config/endpoints.hpp"
#include "shell/assets/asset_resolver.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/windows/plain_document.hpp"
#include "shell/windows/plain_window_rule.hpp"

namespace brevino::shell {
namespace {

// Set on each plain window: the address of the document it shows.
constexpr const char* kDocumentKey = "brevino-plain-document";

// Empty titles are ignored, so the window keeps the title it was opened with until the page
// supplies one.
void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

// The plain window shows the one document it opened with: it follows no link and opens
// no other window.
gboolean keep_plain(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Responses pass, so the window's own document still loads; only actions are judged below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // load_html and load_uri produce navigations of type OTHER. Clicked links, form submissions and
  // new-window requests are all refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER)
    return FALSE;  // the window's own load
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

struct Fetched {
  std::string type;
  std::string text;
};

// The document's bytes and type, as the web view would get them: a data: address decoded,
// an address of our origin as the asset scheme reads it.
std::optional<Fetched> fetch_document(const std::string& uri, const config::AssetSource* assets) {
  // soup returns the data's bytes and its declared media type; a data: address without a type is
  // read as text/plain.
  if (uri.starts_with("data:")) {
    char* raw_type = nullptr;
    GBytesPtr bytes(soup_uri_decode_data_uri(uri.c_str(), &raw_type));
    GCharPtr type(raw_type);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return Fetched{type ? type.get() : "text/plain", std::string(data ? data : "", size)};
  }
  const std::string own = std::string(config::kAppOrigin) + "/";
  if (!assets || !uri.starts_with(own)) return std::nullopt;
  // Cutting at own.size() - 1 keeps the leading slash, so "<origin>/docs/a.md" is read as the
  // asset path "/docs/a.md".
  auto asset = read_asset(*assets, std::string_view(uri).substr(own.size() - 1));
  if (!asset) return std::nullopt;
  return Fetched{std::move(asset->type), std::string(asset->bytes.begin(), asset->bytes.end())};
}

// Matches on both the address and the parent window, so the same document opened from another
// window gets a window of its own.
GtkWidget* find_open(const std::string& uri, GtkWindow* parent) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !found; l = l->next) {
    const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), kDocumentKey));
    if (shown && uri == shown && gtk_window_get_transient_for(GTK_WINDOW(l->data)) == parent)
      found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

gboolean close_window(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

void close_on_keys(GtkWindow* window) {
  auto keys = adopt(gtk_accel_group_new());
  // Escape and Ctrl+W both close the window. The window keeps the accel group once it is added, so
  // the local reference can go at the end.
  gtk_accel_group_connect(keys.get(), GDK_KEY_Escape, static_cast<GdkModifierType>(0), GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(close_window), nullptr, nullptr));
  gtk_accel_group_connect(keys.get(), GDK_KEY_w, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(close_window), nullptr, nullptr));
  gtk_window_add_accel_group(window, keys.get());
}

void open_plain_window(WebKitWebView* opener, const std::string& uri, const config::AssetSource* assets) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  if (GtkWidget* open = find_open(uri, parent)) {
    gtk_window_present(GTK_WINDOW(open));
    return;
  }
  const char* opener_title = parent ? gtk_window_get_title(parent) : nullptr;
  std::optional<ReadableDocument> readable;
  if (auto fetched = fetch_document(uri, assets)) {
    // Bytes are made valid UTF-8 before rendering, since cmark's output and GTK's window title
    // both expect text.
    GCharPtr text(g_utf8_make_valid(fetched->text.data(), static_cast<gssize>(fetched->text.size())));
    readable = readable_document(uri, fetched->type, text.get(), opener_title ? opener_title : "");
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  // The window owns its copy of the address, freed with it; find_open compares against this copy.
  g_object_set_data_full(G_OBJECT(window), kDocumentKey, g_strdup(uri.c_str()), g_free);
  GCharPtr title(readable ? g_utf8_make_valid(readable->title.c_str(), -1)
                          : g_strdup(opener_title ? opener_title : ""));
  gtk_window_set_title(win, title.get());
  if (parent) {
    gtk_window_set_transient_for(win, parent);
    gtk_window_set_destroy_with_parent(win, TRUE);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_icon(win, gtk_window_get_icon(parent));
  }
  gtk_window_set_default_size(win, 760, 640);
  close_on_keys(win);
  // The same web context (so assets come with their policy), but a content manager of
  // its own with no scripts and no message handler, and no page scripts at all.
  auto content = adopt(webkit_user_content_manager_new());
  auto settings = adopt(webkit_settings_new());
  // With script markup off and no scripts in the content manager, nothing runs in this view.
  webkit_settings_set_enable_javascript_markup(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener),
                              "user-content-manager", content.get(), "settings", settings.get(), nullptr));
  g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(keep_plain), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // Rendered text is loaded as HTML. Other types, or fetches that failed, go to the web view by
  // address under the shared context's handling.
  if (readable)
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), readable->html.c_str(), nullptr);
  else
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer assets) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Addresses the rule does not claim return FALSE, leaving the new-window request to any other
  // handler or WebKit's default.
  if (!uri || !opens_in_plain_window(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  open_plain_window(view, uri, static_cast<const config::AssetSource*>(assets));
  return TRUE;
}

}  // namespace

void take_plain_window_links(WebKitWebView* view, const config::AssetSource* assets) {
  // The pointer is stored as is and used on every later link, so `assets` must outlive the view's
  // signals; it may be null, which leaves only data: addresses fetched directly.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<config::AssetSource*>(assets));
}

}  // namespace brevino::shell
