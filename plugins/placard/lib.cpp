/*
 * Wires the plugin into the shell: plugin() supplies the invoke handler and a setup step. Setup
 * takes the configuration text from the carried copy, else from the plugin's section of the
 * application config, else "null". It parses that text into an AdMobConfig, falling back to
 * defaults, and registers Admob and SharedState in managed state. It may also schedule
 * initialisation on the task pool. initialize_backend settles the configuration under the lock,
 * then runs the backend's initialise and emits the initialised event.
 */
#include "plugins/placard/lib.hpp"

#include <memory>

#include "plugins/placard/commands.hpp"
#include "plugins/placard/desktop.hpp"
#include "shell/plugins/event_bus.hpp"

namespace brevino::placard {
namespace {

PluginError invalid_configuration(std::string text) {
  return PluginError{PluginError::Kind::InvalidConfiguration, std::move(text)};
}

// Emitting may fail anywhere (no event plugin, a bad name, a payload that cannot be
// written); the initialisation stands all the same.
void emit_initialized(shell::AppHandle& app, bool testing) noexcept {
  // Any exception from the event bus is swallowed, so a failed emit never undoes or fails an
  // initialisation.
  try {
    if (!shell::plugins::valid_event_name(kInitializedEvent)) return;
    const auto bus = app.state().try_get<shell::plugins::EventBus>();
    if (!bus) return;
    bus->emit(kInitializedEvent, shell::Json(initialized_payload(kPlatform, testing)));
  } catch (...) {
  }
}

}  // namespace

std::string setup_config_text(const config::ApplicationConfig& config, const std::optional<std::string>& carried) {
  // The carried text takes precedence; otherwise the first section whose name matches is used.
  if (carried) return *carried;
  for (const auto& [name, text] : config.plugins.sections)
    if (name == kPluginName) return text;
  return "null";
}

AdMobConfig read_setup_config(std::string_view text) {
  auto parsed = read_json_text(text);
  // Unparsable text or an unreadable configuration yields defaults, so setup itself never fails on
  // configuration.
  if (!parsed) return AdMobConfig{};
  // The repeated-key notes are passed along, so the configuration reader can see keys given more
  // than once.
  auto config = read_admob_config(JsonView(parsed->value, &parsed->repeated));
  return config ? *config : AdMobConfig{};
}

Status setup(shell::AppHandle& app, const std::optional<std::string>& carried) {
  const AdMobConfig config = read_setup_config(setup_config_text(app.context().config, carried));
  // Both are managed before the startup task is spawned, so the task finds the state it looks up.
  app.state().manage(Admob{});
  app.state().manage(SharedState(config));
  if (config.initialize_on_startup) {
    shell::AppHandle* handle = &app;  // the application outlives its task pool
    app.spawn([handle] { initialize_on_startup(*handle); });
  }
  return ok_status();
}

void initialize_on_startup(shell::AppHandle& app) {
  const auto state = app.state().try_get<SharedState>();
  // Without a managed state there is nothing to initialise, and the task ends quietly.
  if (!state) return;
  (void)initialize_backend(app, *state, std::nullopt);
}

Outcome<InitializeResult> initialize_backend(shell::AppHandle& app, SharedState& state,
                                             const std::optional<AdMobConfig>& options) {
  // Settling the configuration happens in one holding of the lock, so overlapping calls
  // initialise once.
  struct Settled {
    std::optional<InitializeResult> already;
    std::optional<PluginError> error;
  };
  const Settled settled = state.with([&options](StateRecord& r) -> Settled {
    // A second call answers success with the stored testing flag and ignores any new options.
    if (r.initialized) return {InitializeResult{true, kPlatform, r.configuration.is_testing}, std::nullopt};
    // Given options replace the stored configuration as a whole; they are not merged with it.
    const AdMobConfig effective = options ? *options : r.configuration;
    const auto app_id = resolve_app_id(effective, kPlatform);
    if (!app_id)
      return {std::nullopt,
              invalid_configuration("an AdMob App ID is required: set `appId` or the per-platform "
                                    "`androidAppId`/`iosAppId` in `AdMob.initialize()` (or in the `plugins > placard` "
                                    "section of " +
                                    std::string(kAppConfigFileName) + ")")};
    // App IDs use "~" where ad-unit ids use "/".
    if (!is_valid_ad_id(*app_id, '~'))
      return {std::nullopt, invalid_configuration("`" + *app_id +
                                                  "` is not a valid AdMob App ID; expected the "
                                                  "`ca-app-pub-<publisher id>~<app id>` shape from the AdMob console")};
    // The configuration is stored only after both checks pass, so a failed call leaves the record
    // untouched.
    r.configuration = effective;
    r.initialized = true;
    // An empty Settled means this call performed the initialisation and continues outside the
    // lock.
    return {};
  });
  if (settled.already) return *settled.already;
  if (settled.error) return *settled.error;

  // The configuration is read again from a snapshot, after the lock has been released.
  const AdMobConfig stored = state.copy().configuration;
  Admob{}.initialise(state, InitialiseInputs{resolve_app_id(stored, kPlatform), stored.is_testing,
                                             stored.request_tracking_authorization,
                                             stored.automatically_request_consent, stored.debug});
  // The reply and the event both use this testing flag.
  const bool testing = state.with([](StateRecord& r) { return r.configuration.is_testing; });
  emit_initialized(app, testing);
  return InitializeResult{true, kPlatform, testing};
}

shell::Plugin plugin(std::optional<std::string> carried) {
  // The plugin has an empty page script; setup receives the carried configuration text captured
  // here.
  return shell::Plugin{kPluginName, /*page_script=*/"", invoke_handler(),
                       [carried = std::move(carried)](shell::AppHandle& app) { return setup(app, carried); }};
}

}  // namespace brevino::placard
