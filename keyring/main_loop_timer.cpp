/*
 * Supplies the credential queue's Timer and Clock as a one-shot GLib main-loop timeout and a
 * millisecond monotonic clock.
 */
#include "keyring/main_loop_timer.hpp"

#include <glib.h>

#include <memory>

namespace brevino::keyring {

std::function<void()> main_loop_timer(std::int64_t ms, std::function<void()> task) {
  // The cancel function holds its own reference, so destroying the source stays valid after it
  // ran.
  std::shared_ptr<GSource> source(g_timeout_source_new(static_cast<guint>(ms)), g_source_unref);
  g_source_set_callback(
      source.get(),
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(source.get(), nullptr);
  return [source] { g_source_destroy(source.get()); };
}

std::int64_t main_loop_clock_ms() { return g_get_monotonic_time() / 1000; }

}  // namespace brevino::keyring
