/*
 * Records which thread holds GLib's default main context and lets other threads hand work to it.
 * hold_main_context must run first: until then the stored id is a default thread::id, which
 * matches no thread, so on_main_thread is false everywhere. post_to_main boxes each function and
 * frees it after it runs, and wait_serving_main pumps the context until a condition holds or a
 * deadline passes.
 */
#include "shell/core/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace brevino::shell {

namespace {
std::atomic<std::thread::id> main_thread_id{};
}  // namespace

bool hold_main_context() {
  // Fails when another thread already owns the context; nothing here releases the acquisition, so
  // this thread keeps it.
  if (!g_main_context_acquire(g_main_context_default())) return false;
  main_thread_id = std::this_thread::get_id();
  return true;
}

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> fn) {
  // The destroy notify deletes the box after the one-shot callback, whether it ran at once or
  // later from the loop.
  auto* boxed = new std::function<void()>(std::move(fn));
  // Runs at once only on the thread that owns the context: the main thread, which holds it.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

bool wait_serving_main(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // At the deadline the condition is checked one last time, so work finished during the final
    // iteration still counts as done.
    if (left.count() <= 0) return done();
    // The timeout wakes the iteration at the deadline; posted work and wake-ups before it.
    GSource* timeout = g_timeout_source_new(static_cast<guint>(left.count()));
    g_source_set_callback(
        timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
    // Blocks until some source is ready; the timer guarantees a wake-up by the deadline and is
    // destroyed afterwards so timers do not pile up across passes.
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
  return true;
}

void expect_main_thread([[maybe_unused]] const char* what) {
#ifdef BREVINO_THREAD_CHECKS
  // Only when BREVINO_THREAD_CHECKS is defined does an off-thread call print and abort; otherwise
  // the function does nothing.
  if (on_main_thread()) return;
  std::fprintf(stderr, "brevino: %s off the main thread\n", what);
  std::fflush(stderr);
  std::abort();
#endif
}

}  // namespace brevino::shell
