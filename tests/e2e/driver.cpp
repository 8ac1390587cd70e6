// The page driver: starts the application exactly as the product does (the same
// factory: builder, plugins, configuration and embedded assets), waits for the page,
// runs each script file inside the page as the body of an async function, prints each
// result as one JSON line, optionally saves a PNG snapshot, and exits with the
// application's exit status. See tests/e2e/README.md.
#include <cairo.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/core/builder.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/ipc/ipc_channel.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/ipc/link.hpp"
#include "shell/plugins/dialog.hpp"
#include "shell/windows/close_guard.hpp"
#include "startup/factory.hpp"

namespace fs = std::filesystem;
using namespace brevino;

namespace {

struct Options {
  std::vector<std::string> scripts;
  std::string snapshot;
  std::vector<std::pair<int, int>> probes;
  std::string profile;
  std::vector<std::string> init_scripts;
  std::optional<std::string> save_answer;
  std::optional<std::string> account_origin;
  std::optional<config::WindowConfig::Theme> theme;
  std::string memory_log;
  std::string close_while_writing;          // a folder: close the window once a write's temporary file shows there
  int close_answer = 0;                     // --close-answer: the answer to the close question (0: none)
  int window_width = 0, window_height = 0;  // --window-size: the main window's size in place of the configured one
  std::vector<std::pair<std::string, std::string>> plugin_sections;  // plugin name, JSON file
  int load_timeout_s = 60;
  int script_timeout_s = 120;
  bool keep_open = false;
  bool ipc_key = false;
  bool bridge_world = false;
  bool windows = false;
  bool clicks = false;
  bool keys = false;
  bool requests = false;
};

struct Driver {
  Options opt;
  shell::App* app = nullptr;
  WebKitWebView* view = nullptr;
  std::size_t next = 0;
  bool loaded = false;
  bool failed = false;
  bool lost = false;             // the main view's web process ended during the script
  bool awaiting_reload = false;  // the next script waits for the page to load again
  guint timer = 0;
  std::string temp_profile;
  std::vector<std::string> requested;  // --requests: every address the main view loaded
  std::string ipc_key;                 // the channel's key, for --ipc-key
};
Driver g;
using GObjectPtrJsc = shell::GObjectPtr<JSCValue>;

void usage() {
  std::cerr << "usage: brevino-page-driver [--snapshot FILE.png] [--probe X,Y]... [--profile DIR]\n"
               "                           [--load-timeout S] [--script-timeout S] [--keep-open]\n"
               "                           [--init-script FILE.js]... [--save-answer PATH] [--memory-log FILE]\n"
               "                           [--ipc-key] [--bridge-world] [--windows] [--clicks] [--keys] [--requests]\n"
               "                           [--plugin-section NAME=FILE.json]... [--account-origin ORIGIN]\n"
               "                           [--theme light|dark] [--close-while-writing DIR] [--window-size WxH]\n"
               "                           [--close-answer wait|give-up]\n"
               "                           SCRIPT.js...\n";
}

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--snapshot") {
      if (!value(o.snapshot)) return false;
    } else if (a == "--probe") {
      if (!value(v)) return false;
      int x = 0, y = 0;
      if (std::sscanf(v.c_str(), "%d,%d", &x, &y) != 2) return false;
      o.probes.emplace_back(x, y);
    } else if (a == "--profile") {
      if (!value(o.profile)) return false;
    } else if (a == "--load-timeout") {
      if (!value(v)) return false;
      o.load_timeout_s = std::atoi(v.c_str());
    } else if (a == "--script-timeout") {
      if (!value(v)) return false;
      o.script_timeout_s = std::atoi(v.c_str());
    } else if (a == "--init-script") {
      if (!value(v)) return false;
      o.init_scripts.push_back(v);
    } else if (a == "--save-answer") {
      if (!value(v)) return false;
      o.save_answer = v;
    } else if (a == "--plugin-section") {
      if (!value(v) || v.find('=') == std::string::npos) return false;
      o.plugin_sections.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
    } else if (a == "--account-origin") {
      if (!value(v)) return false;
      o.account_origin = v;
    } else if (a == "--theme") {
      if (!value(v) || (v != "light" && v != "dark")) return false;
      o.theme = v == "dark" ? config::WindowConfig::Theme::Dark : config::WindowConfig::Theme::Light;
    } else if (a == "--memory-log") {
      if (!value(o.memory_log)) return false;
    } else if (a == "--close-while-writing") {
      if (!value(o.close_while_writing)) return false;
    } else if (a == "--close-answer") {
      if (!value(v) || (v != "wait" && v != "give-up")) return false;
      o.close_answer = v == "wait" ? shell::kCloseWait : shell::kCloseGiveUp;
    } else if (a == "--window-size") {
      if (!value(v) || std::sscanf(v.c_str(), "%dx%d", &o.window_width, &o.window_height) != 2) return false;
    } else if (a == "--windows") {
      o.windows = true;
    } else if (a == "--clicks") {
      o.clicks = true;
    } else if (a == "--keys") {
      o.keys = true;
    } else if (a == "--requests") {
      o.requests = true;
    } else if (a == "--ipc-key") {
      o.ipc_key = true;
    } else if (a == "--bridge-world") {
      o.bridge_world = true;
    } else if (a == "--keep-open") {
      o.keep_open = true;
    } else if (a == "-h" || a == "--help") {
      return false;
    } else if (a.starts_with("--")) {
      std::cerr << "unknown option " << a << "\n";
      return false;
    } else {
      o.scripts.push_back(a);
    }
  }
  return true;
}

void print_line(const std::string& json) {
  std::fputs(json.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Children of this process (the web view's processes), by /proc.
std::vector<pid_t> child_pids() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == self) out.push_back(pid);
  }
  closedir(d);
  return out;
}

// At exit: give the web view's processes a moment to end, end the rest by id, reap them.
double since_start() {
  static const auto t0 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
void debug(const char* what) {
  if (std::getenv("BREVINO_E2E_DEBUG")) std::fprintf(stderr, "[driver %.3f s] %s\n", since_start(), what);
}

void reap_children() {
  debug("reaping");
  const auto drain = [] {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  };
  // The web view's processes end by themselves once the application is gone; give them
  // time to finish writing (local storage), then end the stragglers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!child_pids().empty() && std::chrono::steady_clock::now() < deadline) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  debug(child_pids().empty() ? "children ended" : "children left");
  for (pid_t pid : child_pids()) kill(pid, SIGTERM);
  for (int i = 0; i < 40 && !child_pids().empty(); ++i) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  for (pid_t pid : child_pids()) kill(pid, SIGKILL);
  for (int i = 0; i < 40 && !child_pids().empty(); ++i) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!g.temp_profile.empty()) {
    std::error_code ec;
    fs::remove_all(g.temp_profile, ec);
  }
}

void finish(int code) {
  debug("finish");
  if (g.timer) g_source_remove(g.timer);
  g.timer = 0;
  g.app->exit(code);
}

void run_next_script();

// Reads pixels of the window as shown on the screen (what a person sees), in window
// coordinates.
void print_probes() {
  GtkWindow* window = g.app->window("main");
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  for (const auto& [x, y] : g.opt.probes) {
    GdkPixbuf* pb = gdk ? gdk_pixbuf_get_from_window(gdk, x, y, 1, 1) : nullptr;
    if (!pb) {
      print_line("{\"pixel\":null,\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}");
      continue;
    }
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    char buf[96];
    std::snprintf(buf, sizeof buf, "{\"pixel\":\"#%02x%02x%02x\",\"x\":%d,\"y\":%d}", p[0], p[1], p[2], x, y);
    print_line(buf);
    g_object_unref(pb);
  }
}

void save_snapshot_then_finish() {
  if (g.opt.snapshot.empty()) {
    if (!g.opt.keep_open) finish(g.failed ? 1 : 0);
    return;
  }
  webkit_web_view_get_snapshot(
      g.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer) {
        GError* raw = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &raw);
        shell::GErrorPtr error(raw);
        if (!surface) {
          print_line("{\"error\":" + json_string(std::string("snapshot failed: ") + (error ? error->message : "")) +
                     "}");
          finish(1);
          return;
        }
        if (cairo_surface_write_to_png(surface, g.opt.snapshot.c_str()) != CAIRO_STATUS_SUCCESS) {
          print_line("{\"error\":\"cannot write the snapshot\"}");
          g.failed = true;
        }
        cairo_surface_destroy(surface);
        if (!g.opt.keep_open) finish(g.failed ? 1 : 0);
      },
      nullptr);
}

// --windows: one line per visible file chooser (its title and filter names), then one
// per visible toplevel window with a web view: its title, address, the title of the
// window it is transient for, and of its page the start of its text, whether the bridge
// is there, the body's font and whether the text fits the width (no sideways overflow),
// asked of each page in turn. Printed after the scripts, and handed to a script that asks
// (window.webkit.messageHandlers.brevinoDriverWindows.postMessage(null) -> the lines).
struct WindowWalk {
  std::vector<std::pair<shell::Json, WebKitWebView*>> windows;
  shell::Json lines = shell::Json::array();
  std::function<void(shell::Json)> then;
};

void walk_next_window(WindowWalk* walk) {
  if (walk->windows.empty()) {
    auto then = std::move(walk->then);
    auto lines = std::move(walk->lines);
    delete walk;
    then(std::move(lines));
    return;
  }
  const char* script =
      "return JSON.stringify({ text: (document.body ? document.body.innerText : '').slice(0, 400),"
      " bridge: typeof window.__BREVINO_IPC__ !== 'undefined',"
      " font: document.body ? getComputedStyle(document.body).fontFamily : '',"
      " fits: document.documentElement.scrollWidth <= document.documentElement.clientWidth });";
  webkit_web_view_call_async_javascript_function(
      walk->windows.front().second, script, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<WindowWalk*>(data);
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &raw);
        shell::GErrorPtr error(raw);
        shell::Json page = nullptr;
        if (value && jsc_value_is_string(value)) {
          shell::GCharPtr text(jsc_value_to_string(value));
          page = shell::Json::parse(text.get(), nullptr, false);
        }
        if (value) g_object_unref(value);
        shell::Json line = std::move(w->windows.front().first);
        line["page"] = page;
        w->lines.push_back(std::move(line));
        w->windows.erase(w->windows.begin());
        walk_next_window(w);
      },
      walk);
}

// A pop-up menu (a select's list): its items, and the colour shown just inside its
// bottom edge, where only the menu's own background is.
shell::Json menu_line(GtkWidget* toplevel, GtkWidget* menu) {
  shell::Json items = shell::Json::array();
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c; c = c->next)
    if (GTK_IS_MENU_ITEM(c->data)) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(c->data));
      items.push_back(label ? label : "");
    }
  g_list_free(children);
  shell::Json pixel = nullptr;
  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  const int w = gtk_widget_get_allocated_width(toplevel), h = gtk_widget_get_allocated_height(toplevel);
  if (GdkPixbuf* pb = gdk && w > 0 && h > 3 ? gdk_pixbuf_get_from_window(gdk, w / 2, h - 3, 1, 1) : nullptr) {
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", p[0], p[1], p[2]);
    pixel = hex;
    g_object_unref(pb);
  }
  return shell::Json{{"menu", items}, {"pixel", pixel}};
}

void collect_windows(std::function<void(shell::Json)> then) {
  auto* walk = new WindowWalk{{}, shell::Json::array(), std::move(then)};
  const auto title_of = [](GtkWindow* w) {
    return std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  };
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!gtk_widget_get_visible(w)) continue;
    if (GTK_IS_FILE_CHOOSER(w)) {
      shell::Json filters = shell::Json::array();
      GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
      for (GSList* f = list; f; f = f->next) {
        const char* name = gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
        filters.push_back(name ? name : "");
      }
      g_slist_free(list);
      walk->lines.push_back(shell::Json{{"chooser", title_of(GTK_WINDOW(w))}, {"filters", filters}});
      continue;
    }
    GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (child && GTK_IS_MENU(child)) {
      walk->lines.push_back(menu_line(w, child));
      continue;
    }
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(w));
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
    walk->windows.emplace_back(shell::Json{{"window", title_of(GTK_WINDOW(w))},
                                           {"uri", uri ? uri : ""},
                                           {"transientFor", parent ? shell::Json(title_of(parent)) : shell::Json()}},
                               WEBKIT_WEB_VIEW(child));
  }
  g_list_free(all);
  walk_next_window(walk);
}

void print_windows(std::function<void()> then) {
  collect_windows([then = std::move(then)](shell::Json lines) {
    for (const auto& line : lines) print_line(line.dump(-1, ' ', true, shell::Json::error_handler_t::replace));
    then();
  });
}

void reply_json(WebKitScriptMessageReply* reply, JSCValue* asked, const shell::Json& answer) {
  const std::string text = answer.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
  GObjectPtrJsc value(jsc_value_new_from_json(jsc_value_get_context(asked), text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

gboolean on_windows_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(value);
  collect_windows([reply, value](shell::Json lines) {
    reply_json(reply, value, lines);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
  });
  return TRUE;
}

// --keys: a script asks for a key press the toolkit delivers to a window as if typed,
// window.webkit.messageHandlers.brevinoDriverKey.postMessage({window: TITLE, key:
// "<Control>w"}) (GTK's accelerator names) -> whether a visible window has that title.
void typed_key(GtkWindow* window, guint keyval, GdkModifierType state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gdk));
    e->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    e->key.state = state;
    e->key.keyval = keyval;
    e->key.hardware_keycode = n > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    e->key.group = n > 0 ? static_cast<guint8>(keys[0].group) : 0;
    e->key.string = g_strdup("");
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  g_free(keys);
}

gboolean on_key_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  GObjectPtrJsc title(jsc_value_object_get_property(value, "window"));
  GObjectPtrJsc key(jsc_value_object_get_property(value, "key"));
  shell::GCharPtr wanted(jsc_value_is_string(title.get()) ? jsc_value_to_string(title.get()) : nullptr);
  shell::GCharPtr accel(jsc_value_to_string(key.get()));
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel ? accel.get() : "", &keyval, &mods);
  // {window: null}: the open pop-up menu, which has the keyboard while it is open.
  const bool to_menu = jsc_value_is_null(title.get()) || jsc_value_is_undefined(title.get());
  GtkWindow* target = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !target; l = l->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
    if (to_menu ? child && GTK_IS_MENU(child) : t && wanted && std::strcmp(t, wanted.get()) == 0)
      target = GTK_WINDOW(l->data);
  }
  g_list_free(all);
  if (target && keyval) typed_key(target, keyval, mods);
  reply_json(reply, value, target != nullptr && keyval != 0);
  return TRUE;
}

gboolean close_while_writing(gpointer) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g.opt.close_while_writing, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(".brevino-") || !name.ends_with(".part")) continue;
    std::cerr << "closed while writing " << name << "\n";
    if (GtkWindow* w = g.app->window("main")) gtk_window_close(w);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// --close-answer: the question a close asks while a take is not saved is answered as
// soon as it shows; what it said goes to standard error as "close question: {JSON}",
// and after a wait what it says then as "close waiting: TEXT".
std::string text_property(GObject* object, const char* name) {
  gchar* raw = nullptr;
  g_object_get(object, name, &raw, nullptr);
  shell::GCharPtr text(raw);
  return text ? text.get() : "";
}

gboolean answer_close_question(gpointer) {
  GtkWidget* question = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !question; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
        g_strcmp0(gtk_widget_get_name(GTK_WIDGET(l->data)), shell::kCloseQuestionName) == 0)
      question = GTK_WIDGET(l->data);
  g_list_free(all);
  if (!question) return G_SOURCE_CONTINUE;
  shell::Json told = {{"text", text_property(G_OBJECT(question), "text")},
                      {"detail", text_property(G_OBJECT(question), "secondary-text")},
                      {"buttons", shell::Json::array()}};
  for (int response : {shell::kCloseGiveUp, shell::kCloseWait})
    if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(question), response))
      told["buttons"].push_back(gtk_button_get_label(GTK_BUTTON(b)) ? gtk_button_get_label(GTK_BUTTON(b)) : "");
  std::cerr << "close question: " << told.dump() << std::endl;
  gtk_dialog_response(GTK_DIALOG(question), g.opt.close_answer);
  // A wait keeps the question up, telling that it waits.
  if (g.opt.close_answer == shell::kCloseWait)
    std::cerr << "close waiting: " << text_property(G_OBJECT(question), "text") << std::endl;
  return G_SOURCE_REMOVE;
}

void register_reply_handler(const char* name, GCallback handler) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(g.app->webview("main"));
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + name).c_str(), handler, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, nullptr);
}

// --clicks: the page asks for a click the toolkit delivers as if the mouse made it
// (window.webkit.messageHandlers.brevinoDriverClick.postMessage([x, y]), in CSS pixels
// of the main view), for what only a real click does, such as opening a new context.
void real_click(WebKitWebView* view, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  if (!window) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  const guint32 time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  const auto place = [&](auto& event) {
    event.window = GDK_WINDOW(g_object_ref(window));
    event.time = time;
    event.x = x;
    event.y = y;
    event.x_root = ox + x;
    event.y_root = oy + y;
  };
  for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      place(e->motion);
    } else {
      place(e->button);
      e->button.button = 1;
      e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(e, pointer);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

void on_click_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!g.view || !jsc_value_is_array(value)) return;
  GObjectPtrJsc x(jsc_value_object_get_property_at_index(value, 0));
  GObjectPtrJsc y(jsc_value_object_get_property_at_index(value, 1));
  real_click(g.view, jsc_value_to_double(x.get()), jsc_value_to_double(y.get()));
}

void on_resource_load(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer) {
  if (const char* uri = webkit_uri_request_get_uri(request)) g.requested.emplace_back(uri);
}

void after_scripts() {
  if (g.opt.requests) {
    g.opt.requests = false;
    for (const auto& uri : g.requested) print_line("{\"request\":" + json_string(uri) + "}");
  }
  if (g.opt.windows) {
    g.opt.windows = false;
    print_windows([] { after_scripts(); });
    return;
  }
  if (g.opt.probes.empty()) {
    save_snapshot_then_finish();
    return;
  }
  // Let the toolkit draw a few frames first, so the screen shows the page's last state.
  g_timeout_add(
      300,
      [](gpointer) -> gboolean {
        print_probes();
        save_snapshot_then_finish();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// This process's resident and peak memory in kB (VmRSS, VmHWM).
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
  return -1;
}
// --memory-log: the peak is reset before each script, so each line tells that script's peak.
long rss_before_script = -1;
void memory_before_script() {
  if (g.opt.memory_log.empty()) return;
  std::ofstream("/proc/self/clear_refs") << "5";
  rss_before_script = status_kb("VmRSS");
}
void memory_after_script(const std::string& path) {
  if (g.opt.memory_log.empty()) return;
  std::ofstream log(g.opt.memory_log, std::ios::app);
  log << "{\"script\":" << json_string(path) << ",\"rss_before_kb\":" << rss_before_script
      << ",\"peak_kb\":" << status_kb("VmHWM") << ",\"rss_after_kb\":" << status_kb("VmRSS") << "}\n";
}

void run_next_script() {
  if (g.next >= g.opt.scripts.size()) {
    after_scripts();
    return;
  }
  const std::string path = g.opt.scripts[g.next++];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    print_line("{\"error\":" + json_string("cannot read " + path) + "}");
    g.failed = true;
    run_next_script();
    return;
  }
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (g.timer) g_source_remove(g.timer);
  g.timer = g_timeout_add_seconds(
      static_cast<guint>(g.opt.script_timeout_s),
      [](gpointer) -> gboolean {
        g.timer = 0;
        print_line("{\"error\":\"script timed out\"}");
        finish(3);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  const std::string uri = "file://" + fs::absolute(path).string();
  memory_before_script();
  // --ipc-key: the key is also the argument `ipcKey`, in documents the key's init script
  // does not reach. --bridge-world: in the bridge's own script world, where the message
  // handler is.
  GVariant* arguments = nullptr;
  if (g.opt.ipc_key) {
    GVariantBuilder dict;
    g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&dict, "{sv}", "ipcKey", g_variant_new_string(g.ipc_key.c_str()));
    arguments = g_variant_builder_end(&dict);
  }
  webkit_web_view_call_async_javascript_function(
      g.view, body.c_str(), static_cast<gssize>(body.size()), arguments,
      g.opt.bridge_world ? shell::link::kBridgeWorld : nullptr, uri.c_str(), nullptr,
      [](GObject* source, GAsyncResult* res, gpointer) {
        if (g.timer) g_source_remove(g.timer);
        g.timer = 0;
        memory_after_script(g.opt.scripts[g.next - 1]);
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &raw);
        shell::GErrorPtr error(raw);
        if (!value) {
          print_line("{\"error\":" + json_string(error ? error->message : "unknown error") + "}");
          g.failed = true;
          debug(g.lost ? "script failed, web process lost" : "script failed");
          // The script went with its web process: the next one runs once the page is back.
          if (std::exchange(g.lost, false)) {
            g.awaiting_reload = true;
            return;
          }
        } else {
          auto owned = shell::adopt(value);
          std::string text = "null";
          if (!jsc_value_is_undefined(value)) {
            shell::GCharPtr json(jsc_value_to_json(value, 0));
            if (json) text = json.get();
          }
          print_line(text);
        }
        run_next_script();
      },
      nullptr);
}

bool make_dir(const std::string& p, mode_t mode = 0700) {
  std::error_code ec;
  fs::create_directories(p, ec);
  chmod(p.c_str(), mode);
  return fs::is_directory(p);
}

// The message handler is out of the page's reach, so lib/ipc-recorder.js cannot see the
// page's commands on their way: every JSON command that reaches the
// shell is copied here into the page's window.__ipcLog, when that script made one. The
// copy is queued before the command's answer, so an awaited command is logged by then.
gboolean record_ipc_message(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 2 || !g.app) return TRUE;
  auto* value = static_cast<JSCValue*>(g_value_get_object(&values[1]));
  WebKitWebView* view = g.app->webview("main");
  if (!value || !view) return TRUE;
  // Read as the shell reads it, so that a huge message costs the driver nothing either.
  const auto text = shell::script_message_text(value);
  if (!text) return TRUE;
  auto message = shell::parse_ipc_message(*text);
  if (!message) return TRUE;
  const shell::Json entry = {{"cmd", message->command}, {"args", message->args}};
  const std::string script = "window.__ipcLog && window.__ipcLog.push(" +
                             entry.dump(-1, ' ', true, shell::Json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse_args(argc, argv, g.opt)) {
    usage();
    return 64;
  }
  // An isolated profile: HOME and the XDG folders, before anything reads them.
  std::string profile = g.opt.profile;
  if (profile.empty() && std::getenv("BREVINO_E2E_PROFILE")) profile = std::getenv("BREVINO_E2E_PROFILE");
  if (profile.empty()) {
    char tmpl[] = "/tmp/brevino-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("mkdtemp");
      return 70;
    }
    profile = g.temp_profile = tmpl;
  }
  profile = fs::absolute(profile).string();
  for (const char* sub : {"", "/data", "/config", "/cache", "/state", "/runtime"})
    if (!make_dir(profile + sub)) {
      std::cerr << "cannot create " << profile << sub << "\n";
      return 70;
    }
  setenv("HOME", profile.c_str(), 1);
  setenv("XDG_DATA_HOME", (profile + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (profile + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (profile + "/cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (profile + "/state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (profile + "/runtime").c_str(), 1);
  std::atexit(reap_children);
  since_start();

  // From here on, exactly the product's start-up (startup/run.cpp), plus the driver's hook.
  if (auto st = app::prepare_environment(); !st) app::fatal(st.error().message, __FILE__, __LINE__);
  auto builder = app::assemble_builder();
  if (!builder) app::fatal(builder.error().message, __FILE__, __LINE__);
  // --ipc-key: the page reads the channel's key as window.__ipcKey, for cases that forge
  // requests the way only a script holding the key could.
  g.ipc_key = builder->ipc_key();
  if (g.opt.ipc_key)
    builder->init_script(
        "Object.defineProperty(window, '__ipcKey', { value: " + shell::Json(builder->ipc_key()).dump() + " });");
  for (const auto& file : g.opt.init_scripts) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << file << "\n";
      return 66;
    }
    builder->init_script(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  builder->on_page_load([](shell::App& a, WebKitWebView* view) {
    if (g.loaded) {
      debug(g.awaiting_reload ? "page loaded again, awaited" : "page loaded again");
      if (std::exchange(g.awaiting_reload, false)) run_next_script();
      return;
    }
    g.loaded = true;
    debug("page loaded");
    g.app = &a;
    g.view = view;
    if (g.timer) g_source_remove(g.timer);
    g.timer = 0;
    run_next_script();
  });
  auto outcome = app::build_context();
  if (outcome.error) {
    if (outcome.error->kind == config::ContextThreadError::Kind::SpawnFailed)
      app::fatal(outcome.error->message, __FILE__, __LINE__);
    app::context_failed(outcome.error->message);
  }
  // --plugin-section: a configuration section the product does not have, as its text.
  for (const auto& [name, file] : g.opt.plugin_sections) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << file << "\n";
      return 66;
    }
    outcome.context->config.plugins.sections.emplace_back(
        name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  // --account-origin: the page and its policy reach a stand-in of the account service;
  // the product only ever uses the build setting.
  if (g.opt.account_origin) {
    auto& page = outcome.context->config.app;
    for (auto& directive : page.csp.directives)
      if (directive.name == "connect-src")
        std::replace(directive.sources.begin(), directive.sources.end(), page.account_service_origin,
                     *g.opt.account_origin);
    page.account_service_origin = *g.opt.account_origin;
  }
  // --theme: the main window's configured theme, which the product leaves unset.
  if (g.opt.theme)
    for (auto& window : outcome.context->config.app.windows) window.theme = g.opt.theme;
  auto app = std::move(*builder).build(std::move(outcome.context));
  if (!app) app::fatal("error while running brevino: " + app.error().message, __FILE__, __LINE__);
  g.app = app->get();
  g_signal_connect(g.app->webview("main"), "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
                     debug("web process lost");
                     g.lost = true;
                   }),
                   nullptr);
  if (g.opt.clicks) {
    WebKitWebView* main_view = g.app->webview("main");
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(main_view);
    g_signal_connect(manager, "script-message-received::brevinoDriverClick", G_CALLBACK(on_click_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "brevinoDriverClick");
  }
  if (g.opt.windows) register_reply_handler("brevinoDriverWindows", G_CALLBACK(on_windows_message));
  if (g.opt.keys) register_reply_handler("brevinoDriverKey", G_CALLBACK(on_key_message));
  // --close-while-writing DIR: the main window is closed, as its close button does, as soon as
  // a write's temporary file (.brevino-*.part) shows in DIR; "closed while writing" tells it.
  if (!g.opt.close_while_writing.empty()) g_timeout_add(5, close_while_writing, nullptr);
  // --close-answer: the close question is answered as it shows, and a script may close the
  // main window as its close button does: brevinoDriverClose.postMessage(null).
  if (g.opt.close_answer) {
    g_timeout_add(20, answer_close_question, nullptr);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(g.app->webview("main"));
    g_signal_connect(manager, "script-message-received::brevinoDriverClose",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                       std::cerr << "closing the window" << std::endl;
                       if (GtkWindow* w = g.app->window("main")) gtk_window_close(w);
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "brevinoDriverClose");
  }
  // --window-size WxH: the benchmarks' full-screen size where no window manager makes one.
  if (g.opt.window_width > 0 && g.opt.window_height > 0)
    gtk_window_resize(g.app->window("main"), g.opt.window_width, g.opt.window_height);
  // --requests: every load the main view starts, the page itself and all it fetches or imports.
  if (g.opt.requests)
    g_signal_connect(g.app->webview("main"), "resource-load-started", G_CALLBACK(on_resource_load), nullptr);
  g_signal_add_emission_hook(g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER),
                             g_quark_from_string(shell::link::kMessageHandler), record_ipc_message, nullptr, nullptr);
  // --save-answer: the save dialog answers at once with that path ("" as cancelled);
  // the product always shows the GTK file chooser.
  if (g.opt.save_answer) {
    auto slot = g.app->state().try_get<shell::plugins::SaveDialogSlot>();
    if (!slot) app::fatal("the save dialog is not registered", __FILE__, __LINE__);
    slot->replace([answer = *g.opt.save_answer](const shell::plugins::SaveDialogRequest&, GtkWindow*,
                                                shell::plugins::SaveAnswer done) {
      done(answer.empty() ? std::nullopt : std::optional<std::string>(answer));
    });
  }
  g.timer = g_timeout_add_seconds(
      static_cast<guint>(g.opt.load_timeout_s),
      [](gpointer) -> gboolean {
        g.timer = 0;
        print_line("{\"error\":\"the page did not load in time\"}");
        finish(2);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  (*app)->run();
}
