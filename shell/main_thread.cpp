/*
 * Boxes the callable on the heap for g_main_context_invoke_full, runs it once, and frees it
 * through the destroy notify.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace brevino::shell {

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace brevino::shell
