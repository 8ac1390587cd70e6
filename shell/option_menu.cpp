/*
 * Replaces WebKit's built-in select popups with a themed GTK menu. Each option becomes a menu
 * item, and hovering or choosing one is forwarded to the WebKit menu by index. A Shown record hung
 * on the GTK menu lets the two ways of closing, the user dismissing the menu or the page closing
 * the list, agree on which one destroys it.
 */
#include "shell/option_menu.hpp"

#include "shell/gobject_ptr.hpp"

namespace brevino::shell {
namespace {

constexpr const char* kStyleClass = "brevino-options";
// The page's theme colours: --surface-2, --text, --border, --muted, --accent, --accent-text.
constexpr const char* kCss =
    "menu.brevino-options { background-color: #262320; color: #f1ece4; border: 1px solid #34302b;"
    " padding: 4px 0; }"
    "menu.brevino-options menuitem { color: #f1ece4; padding: 5px 12px; }"
    "menu.brevino-options menuitem:hover { background-color: #d8573c; color: #ffffff; }"
    "menu.brevino-options menuitem:disabled, menu.brevino-options menuitem:disabled label { color: #a39b90; }";

// The screen is marked under the style class name so the provider is added only once per screen.
// The screen keeps the provider after the local reference drops.
void style_once(GdkScreen* screen) {
  if (!screen || g_object_get_data(G_OBJECT(screen), kStyleClass)) return;
  auto provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data(G_OBJECT(screen), kStyleClass, GINT_TO_POINTER(1));
}

// One shown list: WebKit's menu, kept as long as the GTK menu that shows it lives (the
// GTK menu owns this as its data).
struct Shown {
  GObjectPtr<WebKitOptionMenu> options;
  GtkWidget* popup = nullptr;
  // Id of the handler on the WebKit menu's close signal. The destructor disconnects it, so once
  // the GTK menu and its data are gone that handler can no longer fire.
  gulong page_closed = 0;
  bool closed = false;
  ~Shown() {
    if (page_closed) g_signal_handler_disconnect(options.get(), page_closed);
  }
};

Shown* shown_of(gpointer popup) { return static_cast<Shown*>(g_object_get_data(G_OBJECT(popup), "brevino-shown")); }

void on_deactivate(GtkMenuShell* popup, gpointer) {
  // GTK deactivates the menu before it activates the chosen item: close afterwards, but
  // before anything else waiting, so that a click right after finds the list closed.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer p) -> gboolean {
        // The reference taken below keeps the menu object alive until this runs. The closed check
        // skips it when the page has already closed the list.
        if (Shown* shown = shown_of(p); shown && !shown->closed) {
          shown->closed = true;
          // WebKit is told the list closed only on this route. When the page closed it,
          // on_page_closed destroys the menu without calling back.
          webkit_option_menu_close(shown->options.get());
          gtk_widget_destroy(shown->popup);
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(popup), g_object_unref);
}

// The page closed the list itself (the select went away, the page moved on).
void on_page_closed(WebKitOptionMenu*, gpointer popup) {
  Shown* shown = shown_of(popup);
  if (!shown || shown->closed) return;
  shown->closed = true;
  gtk_widget_destroy(shown->popup);
}

gboolean on_show_option_menu(WebKitWebView* view, WebKitOptionMenu* options, GdkEvent* event, GdkRectangle* rect,
                             gpointer) {
  style_once(gtk_widget_get_screen(GTK_WIDGET(view)));
  GtkWidget* popup = gtk_menu_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(popup), kStyleClass);
  // The record retains the WebKit menu and is freed with the GTK menu's data. page_closed is
  // filled in once the signal is connected below.
  auto* shown = new Shown{retain(options), popup};
  g_object_set_data_full(G_OBJECT(popup), "brevino-shown", shown, [](gpointer p) { delete static_cast<Shown*>(p); });

  GtkWidget* selected = nullptr;
  const guint n = webkit_option_menu_get_n_items(options);
  for (guint i = 0; i < n; ++i) {
    WebKitOptionMenuItem* item = webkit_option_menu_get_item(options, i);
    GtkWidget* entry = gtk_menu_item_new_with_label(webkit_option_menu_item_get_label(item));
    // Disabled options and group labels are shown but cannot be chosen.
    gtk_widget_set_sensitive(entry,
                             webkit_option_menu_item_is_enabled(item) && !webkit_option_menu_item_is_group_label(item));
    if (const char* tip = webkit_option_menu_item_get_tooltip(item); tip && *tip)
      gtk_widget_set_tooltip_text(entry, tip);
    // Each entry carries its option index, so the shared handlers can tell WebKit which option was
    // hovered (select) or chosen (activate).
    g_object_set_data(G_OBJECT(entry), "brevino-index", GUINT_TO_POINTER(i));
    g_signal_connect(entry, "select", G_CALLBACK(+[](GtkMenuItem* e, gpointer o) {
                       webkit_option_menu_select_item(
                           WEBKIT_OPTION_MENU(o), GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(e), "brevino-index")));
                     }),
                     options);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* e, gpointer o) {
                       webkit_option_menu_activate_item(
                           WEBKIT_OPTION_MENU(o), GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(e), "brevino-index")));
                     }),
                     options);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), entry);
    if (webkit_option_menu_item_is_selected(item)) selected = entry;
  }
  g_signal_connect(popup, "deactivate", G_CALLBACK(on_deactivate), nullptr);
  shown->page_closed = g_signal_connect(options, "close", G_CALLBACK(on_page_closed), popup);

  // The menu is as wide as the select's rectangle and opens below it with left edges aligned. The
  // current option starts highlighted.
  gtk_widget_set_size_request(popup, rect->width, -1);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(view), nullptr);
  gtk_widget_show_all(popup);
  gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(GTK_WIDGET(view)), rect, GDK_GRAVITY_SOUTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, event);
  if (selected) gtk_menu_shell_select_item(GTK_MENU_SHELL(popup), selected);
  // TRUE marks the signal as handled, so WebKit's own menu is not shown.
  return TRUE;
}

}  // namespace

void take_option_menus(WebKitWebView* view) {
  g_signal_connect(view, "show-option-menu", G_CALLBACK(on_show_option_menu), nullptr);
}

}  // namespace brevino::shell
