/*
 * Collects the start-up steps: the web view's environment, the builder with its plugins and
 * command handler, the context from the embedded assets, and the two fatal exits.
 * prepare_environment reads the GStreamer path variables, asks whether openh264 is present, and
 * sets each variable that web_view_environment lists. Both fatal reports write to standard error
 * and exit with status 101.
 */
#include "startup/factory.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/embedded_assets.hpp"
#include "app/quit.hpp"
#include "keyring/credential_commands.hpp"
#include "shell/plugins/launch_environment.hpp"
#include "shell/plugins/published.hpp"
#include "startup/encoder_rank.hpp"
#include "startup/placard_slot.hpp"
#include "startup/web_view_environment.hpp"

namespace brevino::app {

namespace {

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string_view>(v) : std::nullopt;
}

// A set versioned name wins, even when empty; only an unset one falls back to the plain name.
std::optional<std::string_view> env_either(const char* versioned, const char* plain) {
  auto v = env(versioned);
  return v ? v : env(plain);
}

}  // namespace

// Each variable is set through the record of the program's own variables, so that what the
// opener launches gets the desktop's value back.
Status prepare_environment() {
  const auto folders =
      plugin_folders(env_either("GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH"),
                     env_either("GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH"), BREVINO_GST_PLUGIN_DIR);
  for (const auto& setting : web_view_environment(&env, openh264_in(folders)))
    if (auto st = shell::plugins::set_own_variable(setting.name, setting.value); !st) return st;
  return ok_status();
}

namespace {

// The application's invoke handler: `quit`, then the credential commands.
bool application_commands(shell::Invocation& invocation) {
  // The credential commands see an invocation only when quit returns false.
  return quit(invocation) || keyring::credentials(invocation);
}

}  // namespace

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

void fatal(const std::string& message, const char* file, int line) {
  std::fprintf(stderr, "brevino: fatal error on thread 'main' at %s:%d:\n%s\n", file, line, message.c_str());
  std::fflush(stderr);
  // std::exit runs atexit handlers and flushes streams; context_failed's std::_Exit skips both.
  std::exit(101);
}

void context_failed(const std::string& message) {
  std::fprintf(stderr, "brevino: fatal error on thread 'app-context':\n%s\n", message.c_str());
  std::fprintf(stderr, "the generated application context failed during its creation\n");
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace brevino::app
