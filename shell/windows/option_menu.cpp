#include "shell/windows/option_menu.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/core/gobject_ptr.hpp"
#include "shell/ipc/link.hpp"
#include "shell/windows/type_ahead.hpp"

namespace brevino::shell {
namespace {

constexpr const char* kStyleClass = "brevino-options";

// Read in the shell's own script world, where no page script changes what it calls: the
// colours of the select that opens the list (or of the body), one a line: background (the
// first one painted, up its ancestors), text, border, then the page's --accent,
// --accent-text and --muted.
constexpr const char* kColoursScript = R"JS((() => {
  const active = document.activeElement;
  const select = active && active.localName === 'select' ? active : document.body;
  if (!select) return '';
  const style = getComputedStyle(select);
  let background = style.backgroundColor;
  for (let e = select.parentElement; e && /^(transparent|rgba\(.*,\s*0\))$/.test(background); e = e.parentElement)
    background = getComputedStyle(e).backgroundColor;
  const own = (name) => style.getPropertyValue(name).trim();
  return [background, style.color, style.borderTopColor, own('--accent'), own('--accent-text'), own('--muted')]
    .join('\n');
})())JS";

// The list's look from the page's colours; a colour GTK cannot read leaves GTK's own.
std::string list_css(const std::string& colours) {
  std::vector<std::optional<std::string>> c;
  std::size_t at = 0;
  while (c.size() < 6) {
    const std::size_t end = std::min(colours.find('\n', at), colours.size());
    const std::string line = at < colours.size() ? colours.substr(at, end - at) : std::string();
    at = end + 1;
    GdkRGBA rgba;
    if (!line.empty() && gdk_rgba_parse(&rgba, line.c_str())) {
      GCharPtr text(gdk_rgba_to_string(&rgba));
      c.emplace_back(text.get());
    } else {
      c.emplace_back();
    }
  }
  const auto& [background, text, border, accent, accent_text, muted] = std::tie(c[0], c[1], c[2], c[3], c[4], c[5]);
  const auto rule = [](const char* property, const std::optional<std::string>& colour) {
    return colour ? std::string(property) + ": " + *colour + "; " : std::string();
  };
  std::string css = "menu.brevino-options { padding: 4px 0; " + rule("background-color", background) +
                    rule("color", text) + (border ? "border: 1px solid " + *border + "; " : "") + "}";
  css += "menu.brevino-options menuitem { padding: 5px 12px; " + rule("color", text) + "}";
  // Without an accent the chosen item shows the colours swapped.
  css += "menu.brevino-options menuitem:hover { " + rule("background-color", accent ? accent : text) +
         rule("color", accent ? accent_text : background) + "}";
  css += "menu.brevino-options menuitem:disabled, menu.brevino-options menuitem:disabled label { " +
         rule("color", muted) + "}";
  return css;
}

// One provider for the screen, given the colours of each list as it opens.
void style_list(GdkScreen* screen, const std::string& colours) {
  if (!screen) return;
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(screen), kStyleClass));
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(screen), kStyleClass, provider, g_object_unref);
  }
  gtk_css_provider_load_from_data(provider, list_css(colours).c_str(), -1, nullptr);
}

// One shown list: WebKit's menu, held while the GTK menu that shows it is up (the GTK
// menu owns this as its data). WebKit's menu is let go as soon as the list closes: the
// GTK menu can outlive the page (a pending close holds it), and WebKit aborts when the
// last reference to a page's option menu goes after the page itself.
struct Shown {
  GObjectPtr<WebKitOptionMenu> options;
  GtkWidget* popup = nullptr;
  gulong page_closed = 0;
  bool closed = false;
  std::vector<GtkWidget*> entries;  // the menu's items, by option index
  std::vector<TypeAheadItem> labels;
  TypeAhead typed;
  void let_go() {
    if (page_closed) g_signal_handler_disconnect(options.get(), std::exchange(page_closed, 0));
    options.reset();
  }
  ~Shown() { let_go(); }
};

Shown* shown_of(gpointer popup) { return static_cast<Shown*>(g_object_get_data(G_OBJECT(popup), "brevino-shown")); }

// Takes the GTK menu down and lets WebKit's menu go (telling WebKit first unless it was
// WebKit that closed it).
void close_list(GtkWidget* popup, bool tell_page) {
  Shown* shown = shown_of(popup);
  if (!shown || shown->closed) return;
  shown->closed = true;
  if (tell_page) webkit_option_menu_close(shown->options.get());
  g_object_ref(popup);  // the menu (and so `shown`) may end with its destruction
  gtk_widget_destroy(popup);
  if ((shown = shown_of(popup))) shown->let_go();
  g_object_unref(popup);
}

void on_deactivate(GtkMenuShell* popup, gpointer) {
  // GTK deactivates the menu before it activates the chosen item: close afterwards, but
  // before anything else waiting, so that a click right after finds the list closed.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer p) -> gboolean {
        close_list(GTK_WIDGET(p), true);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(popup), g_object_unref);
}

// The page closed the list itself (the select went away, the page moved on or is torn
// down).
void on_page_closed(WebKitOptionMenu*, gpointer popup) { close_list(GTK_WIDGET(popup), false); }

// Typed letters choose the item whose label starts with them; other keys are the menu's.
gboolean on_key(GtkWidget* popup, GdkEventKey* key, gpointer) {
  Shown* shown = shown_of(popup);
  if (!shown || (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK))) return FALSE;
  const gunichar c = gdk_keyval_to_unicode(key->keyval);
  // A space goes on a search under way; alone it is the menu's (it chooses the item).
  if (!c || !g_unichar_isprint(c) || (c == ' ' && !shown->typed.searching())) return FALSE;
  char utf8[6];
  GCharPtr folded(g_utf8_casefold(utf8, g_unichar_to_utf8(c, utf8)));
  std::optional<std::size_t> current;
  if (GtkWidget* item = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(popup)))
    for (std::size_t i = 0; i < shown->entries.size(); ++i)
      if (shown->entries[i] == item) current = i;
  if (auto next = shown->typed.type(folded.get(), key->time, shown->labels, current))
    gtk_menu_shell_select_item(GTK_MENU_SHELL(popup), shown->entries[*next]);
  return TRUE;
}

void show_list(WebKitWebView* view, WebKitOptionMenu* options, GdkEvent* event, const GdkRectangle& rect) {
  GtkWidget* popup = gtk_menu_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(popup), kStyleClass);
  auto* shown = new Shown;
  shown->options = retain(options);
  shown->popup = popup;
  g_object_set_data_full(G_OBJECT(popup), "brevino-shown", shown, [](gpointer p) { delete static_cast<Shown*>(p); });

  GtkWidget* selected = nullptr;
  const guint n = webkit_option_menu_get_n_items(options);
  for (guint i = 0; i < n; ++i) {
    WebKitOptionMenuItem* item = webkit_option_menu_get_item(options, i);
    const char* label = webkit_option_menu_item_get_label(item);
    GtkWidget* entry = gtk_menu_item_new_with_label(label);
    const bool enabled = webkit_option_menu_item_is_enabled(item) && !webkit_option_menu_item_is_group_label(item);
    gtk_widget_set_sensitive(entry, enabled);
    GCharPtr folded(g_utf8_casefold(label ? label : "", -1));
    shown->entries.push_back(entry);
    shown->labels.push_back({folded.get(), enabled});
    if (const char* tip = webkit_option_menu_item_get_tooltip(item); tip && *tip)
      gtk_widget_set_tooltip_text(entry, tip);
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
  g_signal_connect(popup, "key-press-event", G_CALLBACK(on_key), nullptr);
  shown->page_closed = g_signal_connect(options, "close", G_CALLBACK(on_page_closed), popup);

  gtk_widget_set_size_request(popup, rect.width, -1);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(view), nullptr);
  gtk_widget_show_all(popup);
  gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(GTK_WIDGET(view)), &rect, GDK_GRAVITY_SOUTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, event);
  if (selected) gtk_menu_shell_select_item(GTK_MENU_SHELL(popup), selected);
}

// A list asked for, waiting for the page's colours: shown when they come, unless the page
// closed it meanwhile.
struct Opening {
  GObjectPtr<WebKitWebView> view;
  GObjectPtr<WebKitOptionMenu> options;
  GdkEvent* event = nullptr;
  GdkRectangle rect{};
  gulong page_closed = 0;
  bool closed = false;
  void let_go() {  // as Shown does, and for the same reason
    if (page_closed) g_signal_handler_disconnect(options.get(), std::exchange(page_closed, 0));
    options.reset();
  }
  ~Opening() {
    let_go();
    if (event) gdk_event_free(event);
  }
};

void on_colours(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  GErrorPtr error(raw);
  if (opening->closed) return;
  std::string colours;
  if (value && jsc_value_is_string(value.get())) {
    GCharPtr text(jsc_value_to_string(value.get()));
    colours = text.get();
  }
  style_list(gtk_widget_get_screen(GTK_WIDGET(opening->view.get())), colours);
  show_list(opening->view.get(), opening->options.get(), opening->event, opening->rect);
}

gboolean on_show_option_menu(WebKitWebView* view, WebKitOptionMenu* options, GdkEvent* event, GdkRectangle* rect,
                             gpointer) {
  auto* opening = new Opening;
  opening->view = retain(view);
  opening->options = retain(options);
  opening->event = event ? gdk_event_copy(event) : nullptr;
  opening->rect = *rect;
  opening->page_closed = g_signal_connect(options, "close", G_CALLBACK(+[](WebKitOptionMenu*, gpointer o) {
                                            auto* opening = static_cast<Opening*>(o);
                                            opening->closed = true;
                                            opening->let_go();
                                          }),
                                          opening);
  webkit_web_view_evaluate_javascript(view, kColoursScript, -1, link::kBridgeWorld, nullptr, nullptr, &on_colours,
                                      opening);
  return TRUE;
}

}  // namespace

void take_option_menus(WebKitWebView* view) {
  g_signal_connect(view, "show-option-menu", G_CALLBACK(on_show_option_menu), nullptr);
}

}  // namespace brevino::shell
