/*
 * Provides the start-up steps shared by the product and the benchmark harness: an environment
 * setting, a shell builder with its plugins and invoke handler, an application context built on
 * its own thread from the embedded assets, and two fatal exits. Callers run prepare_environment,
 * then assemble_builder, then build_context, and exit through `fatal` or `context_failed` with
 * status 101.
 */
#include "app/factory.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/credentials.hpp"
#include "app/embedded_assets.hpp"
#include "app/placard_slot.hpp"
#include "app/quit.hpp"
#include "shell/plugins/published.hpp"

namespace brevino::app {

// Any value already set, even "0", is left as it is; the variable is set to "1" only when absent.
// A setenv failure is reported with errno's text.
Status prepare_environment() {
  constexpr const char* kName = "WEBKIT_DISABLE_DMABUF_RENDERER";
  if (std::getenv(kName) != nullptr) return ok_status();
  if (::setenv(kName, "1", 1) != 0)
    return make_error(std::string("failed to set environment variable `") + kName +
                      "` to `1`: " + std::strerror(errno));
  return ok_status();
}

// The plugins are registered in the order shown, and application_commands becomes the invoke
// handler.
Result<shell::Builder> assemble_builder() {
  auto builder = shell::Builder::create();
  if (!builder) return builder.error();
  builder->plugin(shell::plugins::dialog())
      .plugin(shell::plugins::fs())
      .plugin(shell::plugins::opener())
      .plugin(placard_plugin())
      .invoke_handler(&application_commands);
  return builder;
}

config::ContextThreadOutcome build_context() { return config::build_context_on_thread(make_embedded_assets()); }

// std::exit runs exit handlers and static destructors.
void fatal(const std::string& message, const char* file, int line) {
  std::fprintf(stderr, "brevino: fatal error on thread 'main' at %s:%d:\n%s\n", file, line, message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

// This reports from the 'app-context' thread and uses std::_Exit, which skips exit handlers and
// static destructors. Both paths flush stderr first.
void context_failed(const std::string& message) {
  std::fprintf(stderr, "brevino: fatal error on thread 'app-context':\n%s\n", message.c_str());
  std::fprintf(stderr, "the generated application context failed during its creation\n");
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace brevino::app
