// The comparison program: a bare WebKitGTK window (1280 x 800, default web context) that
// loads the same static page from a custom scheme, serving the files of the web
// distribution folder as they are (no compression, no policy, no bridge), and prints
// "first-frame" at the page's first animation frame, with the marks of bench_frame.hpp.
//   bare-webkit <dist-dir>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "bench_frame.hpp"

namespace {

// Set once in main before the scheme is registered; each request path is appended to it.
std::string g_dist;

// Picks a MIME type by suffix only; for example "/app.mjs" falls through to
// application/octet-stream.
const char* type_of(const std::string& path) {
  auto ends = [&](const char* s) { return path.size() >= std::char_traits<char>::length(s) && path.ends_with(s); };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  return "application/octet-stream";
}

// An empty path or "/" becomes "/index.html". The file is read whole, and a failed read answers
// G_IO_ERROR_NOT_FOUND.
void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents((g_dist + path).c_str(), &data, &size, nullptr)) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  // The stream takes the buffer and frees it with g_free, so `data` is not freed here.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type_of(path));
  g_object_unref(stream);
}

void on_start(WebKitUserContentManager*, gpointer, gpointer) { bench_mark("document-start"); }

// Quitting the main loop lets main return from gtk_main and tear down the window.
void on_frame(WebKitUserContentManager*, gpointer, gpointer) {
  std::puts("first-frame");
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare-webkit <dist-dir>\n");
    return 2;
  }
  // The "main" and "built" marks bracket set-up so the runner can split start-up into phases.
  bench_mark("main");
  g_dist = argv[1];
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  // The "bench" scheme matches the URI loaded below, so every request goes to `serve`.
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kFirstFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // The signal details match the handler names the document-start script posts to.
  g_signal_connect(ucm, "script-message-received::benchFrame", G_CALLBACK(on_frame), nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, kFirstFrameHandler);
  g_signal_connect(ucm, "script-message-received::benchStart", G_CALLBACK(on_start), nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, kStartHandler);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  bench_mark("built");
  // Runs until `on_frame` quits.
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(ucm);
  return 0;
}
