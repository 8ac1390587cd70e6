// The ads bridge plugin `placard`: registration, setup and the initialise routine shared
// by the `initialize` command and the start-up task.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/application_config.hpp"
#include "plugins/placard/error.hpp"
#include "plugins/placard/state.hpp"
#include "shell/core/plugin.hpp"

namespace brevino::placard {

inline constexpr const char* kPluginName = "placard";
inline constexpr const char* kInitializedEvent = "admob://initialized";
// The source of the compiled-in application configuration, named in the "App ID is
// required" message.
inline constexpr const char* kAppConfigFileName = "config/application_config.cpp";

// `carried`, when given at registration, stands in for the configuration section.
shell::Plugin plugin(std::optional<std::string> carried = std::nullopt);

// The text setup reads: the carried one, else the plugin's section, else "null".
std::string setup_config_text(const config::ApplicationConfig& config, const std::optional<std::string>& carried);
// The configuration in `text`, or the default record when it is unreadable for any reason.
AdMobConfig read_setup_config(std::string_view text);

// Never fails. Places Admob and SharedState in managed state (the first of each stays)
// and, when asked to, starts initialize_on_startup on the task pool.
Status setup(shell::AppHandle& app, const std::optional<std::string>& carried);
void initialize_on_startup(shell::AppHandle& app);

// Marks the bridge initialised once (later calls answer from the stored state) and emits
// "admob://initialized"; fails only for a missing or misshapen App ID.
Outcome<InitializeResult> initialize_backend(shell::AppHandle& app, SharedState& state,
                                             const std::optional<AdMobConfig>& options);

}  // namespace brevino::placard
