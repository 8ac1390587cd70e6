/*
 * Provides the desktop backend and the identifier checks used during configuration and
 * initialisation. Every ad operation fails with UNSUPPORTED_PLATFORM, whose text is the platform
 * name. initialise, request_tracking_authorization and destroy change the record inside
 * SharedState::with, which holds the lock. The queries read a snapshot taken with copy().
 */
#include "plugins/placard/desktop.hpp"

namespace brevino::placard {
namespace {

constexpr std::string_view kPrefix = "ca-app-pub-";

// Example: "123456789" (9 digits) passes; "12345678" (8) fails, as does any part containing a
// non-digit, such as a second separator.
bool digits_9_to_16(std::string_view part) {
  if (part.size() < 9 || part.size() > 16) return false;
  for (const char c : part)
    if (c < '0' || c > '9') return false;
  return true;
}

Admob::Done unsupported() { return unsupported_platform_error(); }

}  // namespace

std::optional<std::string> resolve_app_id(const AdMobConfig& config, Platform platform) {
  // The platform's own App ID wins; otherwise the shared `appId` is used. Only when neither is
  // given and testing is on does the sample App ID apply.
  if (platform == Platform::Ios && config.ios_app_id) return *config.ios_app_id;
  if (platform == Platform::Android && config.android_app_id) return *config.android_app_id;
  if (config.app_id) return *config.app_id;
  if (config.is_testing) return std::string(platform == Platform::Ios ? kIosSampleAppId : kAndroidSampleAppId);
  return std::nullopt;
}

bool is_valid_ad_id(std::string_view text, char separator) {
  if (!text.starts_with(kPrefix)) return false;
  const std::string_view rest = text.substr(kPrefix.size());
  const auto split = rest.find(separator);
  // Example: "ca-app-pub-123456789/987654321" leaves rest "123456789/987654321" with the split at
  // 9, and both parts hold 9 digits, so the id is valid. A separator at the start leaves an empty
  // first part, which fails the length check.
  if (rest.empty() || split == std::string_view::npos) return false;
  return digits_9_to_16(rest.substr(0, split)) && digits_9_to_16(rest.substr(split + 1));
}

Outcome<std::monostate> check_ad_unit_id(std::string_view id) {
  if (is_valid_ad_id(id, '/')) return std::monostate{};
  std::string text = "`";  // appended piecewise: g++ 12 warns falsely on "`" + std::string
  text.append(id).append(
      "` is not a valid Ad Unit ID; expected the `ca-app-pub-<publisher id>/<ad unit id>` shape from the AdMob "
      "console");
  return PluginError{PluginError::Kind::InvalidConfiguration, std::move(text)};
}

PluginError unsupported_platform_error() {
  // The platform name is appended by PluginError::message to "this API is not supported on ".
  return PluginError{PluginError::Kind::UnsupportedPlatform, std::string(name_of(kPlatform))};
}

void Admob::initialise(SharedState& state, const InitialiseInputs&) const {
  // The inputs are ignored: the statuses are reset to their desktop values on every
  // initialisation.
  state.with([](StateRecord& r) {
    r.consent_status = ConsentStatus::Unknown;
    r.tracking_status = TrackingStatus::NotAvailable;
  });
}

Outcome<ConsentStatus> Admob::request_consent(SharedState&) const { return unsupported_platform_error(); }

TrackingStatus Admob::request_tracking_authorization(SharedState& state) const {
  // Tracking is stored as NotAvailable and answered the same way, so a later tracking_status query
  // agrees with this answer.
  state.with([](StateRecord& r) { r.tracking_status = TrackingStatus::NotAvailable; });
  return TrackingStatus::NotAvailable;
}

Admob::Done Admob::load_interstitial(SharedState&, const LoadAdOptions&) const { return unsupported(); }
Admob::Done Admob::show_interstitial(SharedState&) const { return unsupported(); }
Admob::Done Admob::destroy_interstitial(SharedState&) const { return unsupported(); }
Admob::Done Admob::load_rewarded(SharedState&, const LoadAdOptions&) const { return unsupported(); }
Admob::Done Admob::show_rewarded(SharedState&) const { return unsupported(); }
Admob::Done Admob::destroy_rewarded(SharedState&) const { return unsupported(); }
Admob::Done Admob::show_banner(SharedState&, const ShowBannerOptions&) const { return unsupported(); }
Admob::Done Admob::hide_banner(SharedState&) const { return unsupported(); }
Admob::Done Admob::set_banner_position(SharedState&, const SetBannerPositionOptions&) const { return unsupported(); }
Admob::Done Admob::destroy_banner(SharedState&) const { return unsupported(); }

void Admob::destroy(SharedState& state) const {
  state.with([](StateRecord& r) {
    // Every slot is marked Destroyed and forgets its loaded unit, whatever state it was in before.
    for (AdSlot* slot : {&r.interstitial, &r.rewarded, &r.banner.slot}) {
      slot->state = AdSlot::State::Destroyed;
      slot->loaded_ad_unit.reset();
    }
    // Clearing the flag lets the next initialize settle again; the stored configuration is kept
    // for it.
    r.initialized = false;
  });
}

// The whole record is copied under the lock and only then read, so each query sees one consistent
// snapshot.
bool Admob::is_interstitial_ready(const SharedState& state) const { return state.copy().interstitial.ready(); }
bool Admob::is_rewarded_ready(const SharedState& state) const { return state.copy().rewarded.ready(); }
bool Admob::is_banner_visible(const SharedState& state) const { return state.copy().banner.slot.ready(); }
ConsentStatus Admob::consent_status(const SharedState& state) const { return state.copy().consent_status; }
TrackingStatus Admob::tracking_status(const SharedState& state) const { return state.copy().tracking_status; }

}  // namespace brevino::placard
