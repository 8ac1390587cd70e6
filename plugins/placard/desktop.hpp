// The desktop backend: no ad service here. Every ad operation answers
// UNSUPPORTED_PLATFORM; the initialised flag, the slots and the statuses are kept so that
// the status queries answer consistently. Also the identifier helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "plugins/placard/error.hpp"
#include "plugins/placard/state.hpp"

namespace brevino::placard {

// The ad service's published sample App IDs for test use.
inline constexpr std::string_view kAndroidSampleAppId = "ca-app-pub-3940256099942544~3347511713";
inline constexpr std::string_view kIosSampleAppId = "ca-app-pub-3940256099942544~1458002511";

// The platform's own App ID, else `appId`, else (testing) the sample App ID; an empty
// text counts as given.
std::optional<std::string> resolve_app_id(const AdMobConfig& config, Platform platform);

// "ca-app-pub-", 9 to 16 digits, `separator`, 9 to 16 digits; nothing else.
bool is_valid_ad_id(std::string_view text, char separator);

// Ad-unit identifiers use "/"; INVALID_CONFIGURATION quoting the identifier otherwise.
Outcome<std::monostate> check_ad_unit_id(std::string_view id);

PluginError unsupported_platform_error();

struct InitialiseInputs {
  std::optional<std::string> app_id;
  bool is_testing = false;
  bool request_tracking_authorization = false;
  bool automatically_request_consent = false;
  bool debug = false;
};

class Admob {
 public:
  using Done = Outcome<std::monostate>;

  // Resets the statuses to their desktop values; the inputs are for mobile backends.
  void initialise(SharedState& state, const InitialiseInputs& inputs) const;
  Outcome<ConsentStatus> request_consent(SharedState& state) const;
  TrackingStatus request_tracking_authorization(SharedState& state) const;

  Done load_interstitial(SharedState& state, const LoadAdOptions& options) const;
  Done show_interstitial(SharedState& state) const;
  Done destroy_interstitial(SharedState& state) const;
  Done load_rewarded(SharedState& state, const LoadAdOptions& options) const;
  Done show_rewarded(SharedState& state) const;
  Done destroy_rewarded(SharedState& state) const;
  Done show_banner(SharedState& state, const ShowBannerOptions& options) const;
  Done hide_banner(SharedState& state) const;
  Done set_banner_position(SharedState& state, const SetBannerPositionOptions& options) const;
  Done destroy_banner(SharedState& state) const;

  // Slots destroyed and emptied, not initialised; configuration and statuses stay.
  void destroy(SharedState& state) const;

  bool is_supported() const { return false; }
  bool is_interstitial_ready(const SharedState& state) const;
  bool is_rewarded_ready(const SharedState& state) const;
  bool is_banner_visible(const SharedState& state) const;
  ConsentStatus consent_status(const SharedState& state) const;
  TrackingStatus tracking_status(const SharedState& state) const;
  PluginStatus status(const SharedState& state) const { return status_snapshot(state); }
};

}  // namespace brevino::placard
