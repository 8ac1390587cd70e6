// Benchmark harness for the product: the application started exactly as startup/run.cpp
// does (the same factory), plus a document-start script that reports the first
// animation frame. Modes:
//   brevino-bench-app                 prints "first-frame" at the page's first animation
//                                     frame, then exits 0
//   brevino-bench-app --ipc MB,...    measures the raw-body IPC transport: the page sends
//                                     buffers of the given sizes (MiB) to an application
//                                     command that reads every byte, and prints MB/s; then
//                                     the same bytes as base64 text in JSON arguments, at
//                                     the largest size an IPC message may have, beside a
//                                     raw body of that size
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/quit.hpp"
#include "bench_frame.hpp"
#include "shell/core/builder.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/ipc/link.hpp"
#include "startup/factory.hpp"

using namespace brevino;

namespace {

// Set after the app is built; on_frame exits through it.
shell::App* g_app = nullptr;
// Value of --ipc. Empty selects first-frame mode.
std::string g_ipc_sizes;

void on_start(WebKitUserContentManager*, gpointer, gpointer) { bench_mark("document-start"); }

void on_frame(WebKitUserContentManager*, gpointer, gpointer) {
  std::puts("first-frame");
  std::fflush(stdout);
  g_app->exit(0);
}

// The application commands of this harness: bench_sink reads the raw body; the rest
// goes to the product's own handler (quit).
bool bench_handler(shell::Invocation& inv) {
  if (inv.command() == "bench_sink") {
    const auto body = inv.body();
    // An unreadable body rejects the call instead of falling through to quit.
    if (!body) {
      inv.reject(body.error().message);
      return true;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < body->size(); i += 4096) sum += (*body)[i];
    inv.resolve({{"size", body->size()}, {"sum", sum}});
    return true;
  }
  // Only the length of the "data" string is measured; a missing or non-string value answers size
  // 0.
  if (inv.command() == "bench_sink_json") {  // the JSON path, for comparison
    const auto it = inv.args().find("data");
    inv.resolve({{"size", it != inv.args().end() && it->is_string() ? it->get<std::string>().size() : 0}});
    return true;
  }
  // Every other command goes only to quit, so the credential commands are not reachable in this
  // harness.
  return app::quit_handler_shim(inv);
}

constexpr const char* kIpcScript = R"JS(
const sizes = SIZES;
const ipc = window[BRIDGE];
const out = [];
for (const mib of sizes) {
  const buf = new Uint8Array(mib * 1048576);
  for (let i = 0; i < buf.length; i += 4096) buf[i] = i & 255;
  await ipc.invoke('bench_sink', buf.subarray(0, 1024));  // warm the path
  const runs = [];
  for (let r = 0; r < 3; r++) {
    const t0 = performance.now();
    const got = await ipc.invoke('bench_sink', buf, { headers: { path: encodeURIComponent('/tmp/x.webm') } });
    const ms = performance.now() - t0;
    if (got.size !== buf.length) throw new Error('size mismatch ' + got.size);
    runs.push(ms);
  }
  runs.sort((a, b) => a - b);
  out.push({ mib, bestMs: +runs[0].toFixed(1), medianMs: +runs[1].toFixed(1), mbPerS: +(mib * 1.048576 / (runs[1] / 1000)).toFixed(0) });
}
// For comparison: the same bytes as base64 text inside JSON arguments. Messages are
// bounded, so this is the largest that fits (base64 is 4/3 of the bytes, with room for
// the envelope), beside a raw body of the same size; each the median of five.
{
  const bytes = new Uint8Array(Math.floor((MESSAGE_BOUND - 4096) * 3 / 4));
  for (let i = 0; i < bytes.length; i++) bytes[i] = i & 255;
  const mib = +(bytes.length / 1048576).toFixed(3);
  const median = async (send) => {
    const runs = [];
    for (let r = 0; r < 5; r++) {
      const t0 = performance.now();
      await send();
      runs.push(performance.now() - t0);
    }
    return runs.sort((a, b) => a - b)[2];
  };
  const json = await median(async () => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    await ipc.invoke('bench_sink_json', { data: btoa(s) });
  });
  const raw = await median(() => ipc.invoke('bench_sink', bytes));
  out.push({ mib, json: 'base64', ms: +json.toFixed(1), mbPerS: +(mib * 1.048576 / (json / 1000)).toFixed(0) });
  out.push({ mib, raw: 'body', ms: +raw.toFixed(1), mbPerS: +(mib * 1.048576 / (raw / 1000)).toFixed(0) });
}
return out;
)JS";

}  // namespace

int main(int argc, char** argv) {
  // Taken before any parsing so the "main" mark reflects process start, even though it is printed
  // later.
  const long long started = bench_now();
  // A later --ipc overrides an earlier one, and --ipc as the last argument is ignored.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--ipc" && i + 1 < argc) g_ipc_sizes = argv[++i];
  // In IPC mode no marks are printed, so the only output is the JSON result line.
  const bool marks = g_ipc_sizes.empty();
  if (marks) bench_mark("main", started);

  if (auto st = app::prepare_environment(); !st) app::fatal(st.error().message, __FILE__, __LINE__);
  auto builder = app::assemble_builder();
  if (!builder) app::fatal(builder.error().message, __FILE__, __LINE__);
  // bench_handler forwards only to quit, which adds bench_sink and bench_sink_json.
  builder->invoke_handler(&bench_handler);
  if (g_ipc_sizes.empty()) {
    builder->init_script(kFirstFrameScript);
  } else {
    // The static flag runs the script on the first page load only.
    builder->on_page_load([](shell::App& a, WebKitWebView* view) {
      static bool once = false;
      if (once) return;
      once = true;
      std::string js = kIpcScript;
      // Each replace hits the first occurrence, using the placeholder's length (5, 6, 13). For
      // example, "--ipc 1,8" gives "const sizes = [1,8];". BRIDGE becomes a quoted name that
      // window[...] looks up.
      js.replace(js.find("SIZES"), 5, "[" + g_ipc_sizes + "]");
      js.replace(js.find("BRIDGE"), 6, std::string("'") + shell::link::kBridgeGlobal + "'");
      js.replace(js.find("MESSAGE_BOUND"), 13, std::to_string(shell::kMaxIpcMessageBytes));
      // The App reference is passed as user data. The exit status is 0 when the script returned a
      // value and 1 on error, with the error message printed as JSON.
      webkit_web_view_call_async_javascript_function(
          view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject* src, GAsyncResult* res, gpointer data) {
            GError* raw = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &raw);
            shell::GErrorPtr err(raw);
            if (v) {
              // An indent of 0 keeps the whole result on one output line.
              shell::GCharPtr json(jsc_value_to_json(v, 0));
              std::printf("%s\n", json ? json.get() : "null");
              g_object_unref(v);
            } else {
              std::printf("{\"error\":\"%s\"}\n", err ? err->message : "?");
            }
            std::fflush(stdout);
            static_cast<shell::App*>(data)->exit(v ? 0 : 1);
          },
          &a);
    });
  }
  // The context is built only after the builder is configured; a failure is fatal before any
  // window exists.
  auto outcome = app::build_context();
  if (outcome.error) app::fatal(outcome.error->message, __FILE__, __LINE__);
  if (marks) bench_mark("context");
  auto app = std::move(*builder).build(std::move(outcome.context));
  if (!app) app::fatal("error while running brevino: " + app.error().message, __FILE__, __LINE__);
  g_app = app->get();
  if (g_ipc_sizes.empty()) {
    // In first-frame mode the message handlers are registered on the main webview after build; the
    // document-start script was added to the builder before build.
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(g_app->webview("main"));
    g_signal_connect(ucm, "script-message-received::benchFrame", G_CALLBACK(on_frame), nullptr);
    webkit_user_content_manager_register_script_message_handler(ucm, kFirstFrameHandler);
    g_signal_connect(ucm, "script-message-received::benchStart", G_CALLBACK(on_start), nullptr);
    webkit_user_content_manager_register_script_message_handler(ucm, kStartHandler);
  }
  // The "built" mark comes just before the main loop starts.
  if (marks) bench_mark("built");
  (*app)->run();
}
