#include "startup/factory.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/embedded_assets.hpp"
#include "app/quit.hpp"
#include "keyring/credential_commands.hpp"
#include "shell/plugins/published.hpp"
#include "startup/encoder_rank.hpp"
#include "startup/placard_slot.hpp"

namespace brevino::app {

namespace {

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string_view>(v) : std::nullopt;
}

std::optional<std::string_view> env_either(const char* versioned, const char* plain) {
  auto v = env(versioned);
  return v ? v : env(plain);
}

Status choose_h264_encoder() {
  const auto folders =
      plugin_folders(env_either("GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH"),
                     env_either("GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH"), BREVINO_GST_PLUGIN_DIR);
  const auto value = encoder_rank_value(env("GST_PLUGIN_FEATURE_RANK"), openh264_in(folders));
  if (value && ::setenv("GST_PLUGIN_FEATURE_RANK", value->c_str(), 1) != 0)
    return make_error(std::string("failed to set environment variable `GST_PLUGIN_FEATURE_RANK` to `") + *value +
                      "`: " + std::strerror(errno));
  return ok_status();
}

}  // namespace

Status prepare_environment() {
  struct Default {
    const char* name;
    const char* value;
  };
  // The page's live script heap is small (about 22 MB) and the program plays for hours. With the
  // generational collector, objects that live a few seconds (sounding voices, a frame's drawing
  // state) are promoted and then wait, with the native memory behind them, for a rare full
  // collection: the web process grew several MB a minute in looped playback. Whole collections
  // of this heap take about 25 ms, mostly concurrent, about once a minute.
  constexpr Default kDefaults[] = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"JSC_useGenerationalGC", "0"}};
  for (const auto& d : kDefaults) {
    if (std::getenv(d.name) != nullptr) continue;
    if (::setenv(d.name, d.value, 1) != 0)
      return make_error(std::string("failed to set environment variable `") + d.name + "` to `" + d.value +
                        "`: " + std::strerror(errno));
  }
  return choose_h264_encoder();
}

namespace {

// The application's invoke handler: `quit`, then the credential commands.
bool application_commands(shell::Invocation& invocation) {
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
  std::exit(101);
}

void context_failed(const std::string& message) {
  std::fprintf(stderr, "brevino: fatal error on thread 'app-context':\n%s\n", message.c_str());
  std::fprintf(stderr, "the generated application context failed during its creation\n");
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace brevino::app
