/*
 * Turns a PluginError into its public code and message. Both are looked up in one table by the
 * enum's index. For kinds that carry text, the message is the table's prefix followed by that
 * text. serialize_error then writes both into an ordered object.
 */
#include "plugins/placard/error.hpp"

#include <array>

namespace brevino::placard {
namespace {

struct Variant {
  std::string_view code;
  std::string_view message;  // the carried text follows it
};

// Indexed by static_cast of Kind, so the entries must stay in the enum's order: 9 entries for 9
// kinds.
constexpr std::array<Variant, 9> kVariants{{
    {"NOT_INITIALIZED", "the plugin is not initialized yet; call `AdMob.initialize()` first"},
    {"INVALID_CONFIGURATION", "invalid configuration: "},
    {"INVALID_ARGUMENT", "invalid argument: "},
    {"AD_NOT_READY", "the ad is not ready yet; load it first and wait for it to resolve"},
    {"CONSENT_REQUIRED", "consent is required before ads can be requested; call `AdMob.requestConsent()` first"},
    {"LOAD_FAILED", "failed to load the ad: "},
    {"SHOW_FAILED", "failed to show the ad: "},
    {"UNSUPPORTED_PLATFORM", "this API is not supported on "},
    {"NATIVE_ERROR", "native error: "},
}};

bool carries_text(PluginError::Kind k) {
  using K = PluginError::Kind;
  // These three kinds have complete messages; any text they hold is dropped.
  return k != K::NotInitialized && k != K::AdNotReady && k != K::ConsentRequired;
}

}  // namespace

std::string_view PluginError::code() const { return kVariants[static_cast<std::size_t>(kind)].code; }

std::string PluginError::message() const {
  std::string m(kVariants[static_cast<std::size_t>(kind)].message);
  // Example: UnsupportedPlatform carrying the platform name gives "this API is not supported on "
  // followed by that name.
  if (carries_text(kind)) m += text;
  return m;
}

OrderedJson serialize_error(const PluginError& e) {
  // An ordered object, so that `code` always reaches the page before `message`.
  OrderedJson o = OrderedJson::object();
  o["code"] = e.code();
  o["message"] = e.message();
  return o;
}

}  // namespace brevino::placard
