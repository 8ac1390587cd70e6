// A file dragged from another window onto the web view, with a real drag under the
// display (XTest): left to the web view, the drop replaces the page with the file;
// with the shell's drop handling the page stays.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#include <X11/extensions/XTest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/file_drop.hpp"

namespace {
namespace fs = std::filesystem;

void pump(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
}

struct Drag {
  std::string uri;
};

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
  const auto* drag = static_cast<Drag*>(user);
  const gchar* uris[] = {drag->uri.c_str(), nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// Drags `uri` from a source window onto a window holding a web view showing a page, and
// returns the address the view shows afterwards.
std::string drop_on_view(const std::string& uri, bool shell_handles_drops) {
  GtkWidget* target = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(target), 400, 300);
  gtk_window_move(GTK_WINDOW(target), 300, 0);
  GtkWidget* view = webkit_web_view_new();
  if (shell_handles_drops) brevino::shell::take_address_drops(view);
  gtk_container_add(GTK_CONTAINER(target), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body style='height:100vh'>page</body></html>",
                            "http://localhost/page");
  gtk_widget_show_all(target);

  GtkWidget* source_win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(source_win), 200, 200);
  gtk_window_move(GTK_WINDOW(source_win), 0, 0);
  GtkWidget* source = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source_win), source);
  GtkTargetEntry entry{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, &entry, 1, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
  Drag drag{uri};
  g_signal_connect(source, "drag-data-get", G_CALLBACK(on_data_get), &drag);
  gtk_widget_show_all(source_win);

  for (int i = 0; i < 200 && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); ++i) pump(1);
  pump();

  // Real pointer events through XTest, so the toolkit sees the button held while moving.
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const auto move = [&](int px, int py) {
    XTestFakeMotionEvent(x, -1, px, py, CurrentTime);
    XFlush(x);
    pump(2);
  };
  move(100, 100);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  pump(4);
  for (int px = 100; px <= 500; px += 20) move(px, 100);
  move(500, 120);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  pump(100);
  for (int i = 0; i < 200 && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); ++i) pump(1);

  const gchar* shown = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  std::string result = shown ? shown : "";
  gtk_widget_destroy(source_win);
  gtk_widget_destroy(target);
  pump();
  return result;
}

TEST(FileDrop, TheTargetsThatCarryAddresses) {
  using brevino::shell::offers_addresses;
  struct Case {
    std::vector<std::string_view> targets;
    bool addresses;
  };
  const Case cases[] = {
      {{"text/uri-list"}, true},
      {{"UTF8_STRING", "text/plain", "text/x-moz-url"}, true},
      {{"_NETSCAPE_URL"}, true},
      {{"UTF8_STRING", "text/plain"}, false},
      {{"text/html"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(offers_addresses(c.targets), c.addresses) << c.targets.size();
}

TEST(FileDrop, ADroppedFileLeavesThePageInPlace) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const fs::path file = fs::temp_directory_path() / ("brevino-drop-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(file) << "dropped\n";
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string file_uri = uri;
  g_free(uri);

  // Without the shell's handling the web view loads the dropped file: the fault itself.
  EXPECT_EQ(drop_on_view(file_uri, false), file_uri);
  EXPECT_EQ(drop_on_view(file_uri, true), "http://localhost/page");
  fs::remove(file);
}

}  // namespace
