// The bridge's records and enumerations, their readers (object and array forms) and
// writers. JSON keys and value names are camelCase.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/result.hpp"
#include "plugins/placard/json_text.hpp"

namespace brevino::placard {

enum class Platform { Android, Ios, Windows, Macos, Linux };
enum class ConsentStatus { Unknown, Required, NotRequired, Obtained };
enum class TrackingStatus { NotDetermined, Restricted, Denied, Authorized, NotAvailable };
enum class BannerPosition { Top, Bottom };
enum class BannerSize { Banner, LargeBanner, MediumRectangle, FullBanner, Leaderboard, Adaptive };

inline constexpr Platform kPlatform = Platform::Linux;  // this build

std::string_view name_of(Platform p);
std::string_view name_of(ConsentStatus s);
std::string_view name_of(TrackingStatus s);
std::string_view name_of(BannerPosition p);
std::string_view name_of(BannerSize s);

struct AdMobConfig {
  std::optional<std::string> app_id;
  std::optional<std::string> android_app_id;
  std::optional<std::string> ios_app_id;
  bool is_testing = false;
  bool initialize_on_startup = false;
  bool request_tracking_authorization = false;
  bool automatically_request_consent = false;
  bool debug = false;
  bool operator==(const AdMobConfig&) const = default;
};

struct AdUnitIds {
  std::optional<std::string> banner;
  std::optional<std::string> interstitial;
  std::optional<std::string> rewarded;
  bool operator==(const AdUnitIds&) const = default;
};

struct ConfigureOptions {
  AdUnitIds ad_unit_ids;
  bool operator==(const ConfigureOptions&) const = default;
};

struct LoadAdOptions {
  std::optional<std::string> ad_unit_id;
  bool operator==(const LoadAdOptions&) const = default;
};

struct ShowBannerOptions {
  std::optional<std::string> ad_unit_id;
  std::optional<BannerPosition> position;
  std::optional<BannerSize> size;
  bool operator==(const ShowBannerOptions&) const = default;
};

struct SetBannerPositionOptions {
  BannerPosition position = BannerPosition::Bottom;
  bool operator==(const SetBannerPositionOptions&) const = default;
};

struct PluginStatus {
  bool initialized = false;
  Platform platform = kPlatform;
  bool testing = false;
  ConsentStatus consent_status = ConsentStatus::Unknown;
  TrackingStatus tracking_status = TrackingStatus::NotAvailable;
  bool interstitial_ready = false;
  bool rewarded_ready = false;
  bool banner_visible = false;
};

struct InitializeResult {
  bool initialized = true;
  Platform platform = kPlatform;
  bool testing = false;
};

// Readers: the value must be an object or an array by the records' rules; an error
// says why it is unreadable, and nothing of it is used.
Result<AdMobConfig> read_admob_config(JsonView v);
Result<ConfigureOptions> read_configure_options(JsonView v);
Result<AdUnitIds> read_ad_unit_ids(JsonView v);
Result<LoadAdOptions> read_load_ad_options(JsonView v);
Result<ShowBannerOptions> read_show_banner_options(JsonView v);
Result<SetBannerPositionOptions> read_set_banner_position_options(JsonView v);
Result<BannerPosition> read_banner_position(JsonView v);
Result<BannerSize> read_banner_size(JsonView v);

// Writers: objects with their keys in the records' order.
using OrderedJson = nlohmann::ordered_json;
OrderedJson to_json(const PluginStatus& s);
OrderedJson to_json(const InitializeResult& r);
OrderedJson status_answer(ConsentStatus s);                        // {status}
OrderedJson status_answer(TrackingStatus s);                       // {status}
OrderedJson initialized_payload(Platform platform, bool testing);  // {platform, testing}
void serialize_platform(OrderedJson& object, Platform platform);   // the entry `platform`

}  // namespace brevino::placard
