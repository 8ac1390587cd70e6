#include "startup/run.hpp"

#include "startup/factory.hpp"

namespace brevino::app {

void run() {
  // The web view's environment, before any other thread or the toolkit exists.
  if (auto st = prepare_environment(); !st) fatal(st.error().message, __FILE__, __LINE__);
  // The builder (IPC key from the system random source), plugins, `quit` handler.
  auto builder = assemble_builder();
  if (!builder) fatal(builder.error().message, __FILE__, __LINE__);
  // The application context on its own thread with an 8 MiB stack.
  auto outcome = build_context();
  if (outcome.error) {
    if (outcome.error->kind == config::ContextThreadError::Kind::SpawnFailed)
      fatal(outcome.error->message, __FILE__, __LINE__);
    context_failed(outcome.error->message);
  }
  auto app = std::move(*builder).build(std::move(outcome.context));
  if (!app) fatal("error while running brevino: " + app.error().message, __FILE__, __LINE__);
  // The event loop; ends the process.
  (*app)->run();
}

}  // namespace brevino::app
