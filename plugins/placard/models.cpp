/*
 * Reads the bridge's records from JSON views through one constant field table per record, and
 * writes its answers as ordered JSON. Each Field pairs a key with a reader lambda that checks the
 * value's type and stores it through a member pointer. read_record walks a table by key for object
 * input and by position for array input. Enumerations convert through name arrays whose order
 * matches the enumerators, so an index is the enum value. A failure returns an error naming the
 * field, and the partly filled record is discarded.
 */
#include "plugins/placard/models.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

namespace brevino::placard {
namespace {

// Each array lists names in its enumeration's order, because name_of and read_enum convert by
// index; a new enumerator needs its name at the same position.
constexpr std::array<std::string_view, 5> kPlatforms{"android", "ios", "windows", "macos", "linux"};
constexpr std::array<std::string_view, 4> kConsent{"unknown", "required", "notRequired", "obtained"};
constexpr std::array<std::string_view, 5> kTracking{"notDetermined", "restricted", "denied", "authorized",
                                                    "notAvailable"};
constexpr std::array<std::string_view, 2> kPositions{"top", "bottom"};
constexpr std::array<std::string_view, 6> kSizes{"banner",     "largeBanner", "mediumRectangle",
                                                 "fullBanner", "leaderboard", "adaptive"};

// One entry of a record table. read gets the record being filled and the field's value, stores
// into the record, and returns an error when the value has the wrong type.
template <typename R>
struct Field {
  std::string_view key;
  bool required;                             // absent (or, in an array, missing) is unreadable
  std::function<Status(R&, JsonView)> read;  // the value as given, null included
};

// Builds messages like "`appId`: expected a string or null". An outer reader passes an inner
// message as `what`, so a nested failure reads "`adUnitIds`: `banner`: expected a string or null".
Error field_error(std::string_view key, std::string_view what) {
  std::string m = "`";  // appended piecewise: g++ 12 warns falsely on "`" + std::string
  m.append(key).append("`: ").append(what);
  return make_error(std::move(m));
}

// Null leaves the member empty, the same as an absent key; any other non-string value is an error.
template <typename R>
Field<R> text(std::string_view key, std::optional<std::string> R::*member) {
  return {key, false, [key, member](R& r, JsonView v) -> Status {
            if (v.value().is_null()) return ok_status();
            if (!v.value().is_string()) return field_error(key, "expected a string or null");
            r.*member = v.value().template get<std::string>();
            return ok_status();
          }};
}

// Unlike text, null is refused: a flag takes only true or false, and an absent key keeps the
// record's default of false.
template <typename R>
Field<R> flag(std::string_view key, bool R::*member) {
  return {key, false, [key, member](R& r, JsonView v) -> Status {
            if (!v.value().is_boolean()) return field_error(key, "expected true or false");
            r.*member = v.value().template get<bool>();
            return ok_status();
          }};
}

// A value name as a string, or an object whose one key is the name and whose value is null.
template <typename E, std::size_t N>
Result<E> read_enum(JsonView v, const std::array<std::string_view, N>& names) {
  const Json& j = v.value();
  // Object form: {"top": null} names Top. An object with a repeated key, more than one key or a
  // non-null value matches nothing.
  const std::string* name = nullptr;
  if (j.is_string()) {
    name = &j.get_ref<const std::string&>();
  } else if (j.is_object() && j.size() == 1 && v.repeated_keys().empty() && j.begin().value().is_null()) {
    name = &j.begin().key();
  }
  if (name) {
    // The position found is the enumerator: "bottom" is index 1 of kPositions, which gives
    // BannerPosition::Bottom.
    const auto it = std::find(names.begin(), names.end(), *name);
    if (it != names.end()) return static_cast<E>(it - names.begin());
  }
  // No match, including a wrong type, lists the choices: for kPositions the loop builds "`top`",
  // then "`top`, `bottom`".
  std::string expected;
  for (const auto n : names) expected += (expected.empty() ? "`" : ", `") + std::string(n) + "`";
  return make_error("expected one of " + expected);
}

// Object input is read in table order, so the first failing field's error is the one returned;
// keys missing from the table are ignored. Array element i goes to fields[i]. With
// trailing_may_be_left_off, a shorter array leaves the later fields at their defaults; otherwise
// its length must equal the table's.
template <typename R>
Result<R> read_record(JsonView v, std::span<const Field<R>> fields, bool trailing_may_be_left_off) {
  // Value-initialised, so every field that is not read keeps its member default, for example
  // is_testing false.
  R out{};
  const Json& j = v.value();
  if (j.is_object()) {
    const auto& repeated = v.repeated_keys();
    for (const auto& f : fields) {
      // Only keys in the table are checked for repeats, and a repeated one is refused before its
      // value is read; a repeated unknown key passes.
      if (std::find(repeated.begin(), repeated.end(), f.key) != repeated.end())
        return make_error("duplicate field `" + std::string(f.key) + "`");
      const auto it = j.find(std::string(f.key));
      if (it == j.end()) {
        if (f.required) return make_error("missing field `" + std::string(f.key) + "`");
        continue;
      }
      // The child goes in as a view from v.at, so nested readers such as read_enum and
      // read_ad_unit_ids can also check its repeated keys.
      if (auto st = f.read(out, v.at(*it)); !st) return st.error();
    }
    return out;
  }
  if (j.is_array()) {
    const std::size_t n = j.size();
    // For LoadAdOptions (one field, exact length), [] fails with "invalid length 0, expected 1
    // elements". For AdMobConfig (eight fields, trailing allowed), a 3-element array fills appId,
    // androidAppId and iosAppId, and only more than eight elements fail.
    if (n > fields.size() || (!trailing_may_be_left_off && n < fields.size()))
      return make_error("invalid length " + std::to_string(n) + ", expected " +
                        (trailing_may_be_left_off ? "at most " : "") + std::to_string(fields.size()) + " elements");
    for (std::size_t i = 0; i < n; ++i)
      if (auto st = fields[i].read(out, v.at(j[i])); !st) return st.error();
    return out;
  }
  return make_error("expected an object or an array");
}

// Table order is the array form's order: ["x", null, null, true] sets appId and isTesting and
// leaves everything else at its default.
const std::array<Field<AdMobConfig>, 8> kConfigFields{
    text("appId", &AdMobConfig::app_id),
    text("androidAppId", &AdMobConfig::android_app_id),
    text("iosAppId", &AdMobConfig::ios_app_id),
    flag("isTesting", &AdMobConfig::is_testing),
    flag("initializeOnStartup", &AdMobConfig::initialize_on_startup),
    flag("requestTrackingAuthorization", &AdMobConfig::request_tracking_authorization),
    flag("automaticallyRequestConsent", &AdMobConfig::automatically_request_consent),
    flag("debug", &AdMobConfig::debug),
};

const std::array<Field<AdUnitIds>, 3> kAdUnitFields{
    text("banner", &AdUnitIds::banner),
    text("interstitial", &AdUnitIds::interstitial),
    text("rewarded", &AdUnitIds::rewarded),
};

// adUnitIds is read as a nested record, in object or array form, and its error is wrapped with the
// outer key; if the key is absent, all three ids stay empty.
const std::array<Field<ConfigureOptions>, 1> kConfigureFields{
    Field<ConfigureOptions>{"adUnitIds", false,
                            [](ConfigureOptions& r, JsonView v) -> Status {
                              auto ids = read_ad_unit_ids(v);
                              if (!ids) return field_error("adUnitIds", ids.error().message);
                              r.ad_unit_ids = std::move(*ids);
                              return ok_status();
                            }},
};

// The single field is optional by key, but an array must have exactly one element.
const std::array<Field<LoadAdOptions>, 1> kLoadFields{text("adUnitId", &LoadAdOptions::ad_unit_id)};

// Null leaves the member empty. names is captured by reference, so it must be one of the
// namespace-scope arrays that last for the whole program.
template <typename R, typename E, std::size_t N>
Field<R> optional_enum(std::string_view key, std::optional<E> R::*member,
                       const std::array<std::string_view, N>& names) {
  return {key, false, [key, member, &names](R& r, JsonView v) -> Status {
            if (v.value().is_null()) return ok_status();
            auto e = read_enum<E>(v, names);
            if (!e) return field_error(key, e.error().message);
            r.*member = *e;
            return ok_status();
          }};
}

// The array form needs exactly three elements: [null, "top", {"largeBanner": null}] sets only
// position and size.
const std::array<Field<ShowBannerOptions>, 3> kShowBannerFields{
    text("adUnitId", &ShowBannerOptions::ad_unit_id),
    optional_enum("position", &ShowBannerOptions::position, kPositions),
    optional_enum("size", &ShowBannerOptions::size, kSizes),
};

// The only required field. An object without position is an error, and so is null, because
// read_banner_position has no null case, unlike optional_enum.
const std::array<Field<SetBannerPositionOptions>, 1> kSetPositionFields{
    Field<SetBannerPositionOptions>{"position", true,
                                    [](SetBannerPositionOptions& r, JsonView v) -> Status {
                                      auto p = read_banner_position(v);
                                      if (!p) return field_error("position", p.error().message);
                                      r.position = *p;
                                      return ok_status();
                                    }},
};

}  // namespace

// Indexes by the enumerator's value. This is correct only while each name array matches its
// enumeration in order and length.
std::string_view name_of(Platform p) { return kPlatforms[static_cast<std::size_t>(p)]; }
std::string_view name_of(ConsentStatus s) { return kConsent[static_cast<std::size_t>(s)]; }
std::string_view name_of(TrackingStatus s) { return kTracking[static_cast<std::size_t>(s)]; }
std::string_view name_of(BannerPosition p) { return kPositions[static_cast<std::size_t>(p)]; }
std::string_view name_of(BannerSize s) { return kSizes[static_cast<std::size_t>(s)]; }

// These three readers accept a shortened array; the three below require every element.
Result<AdMobConfig> read_admob_config(JsonView v) { return read_record<AdMobConfig>(v, kConfigFields, true); }
Result<AdUnitIds> read_ad_unit_ids(JsonView v) { return read_record<AdUnitIds>(v, kAdUnitFields, true); }
Result<ConfigureOptions> read_configure_options(JsonView v) {
  return read_record<ConfigureOptions>(v, kConfigureFields, true);
}
Result<LoadAdOptions> read_load_ad_options(JsonView v) { return read_record<LoadAdOptions>(v, kLoadFields, false); }
Result<ShowBannerOptions> read_show_banner_options(JsonView v) {
  return read_record<ShowBannerOptions>(v, kShowBannerFields, false);
}
Result<SetBannerPositionOptions> read_set_banner_position_options(JsonView v) {
  return read_record<SetBannerPositionOptions>(v, kSetPositionFields, false);
}
// Bare enum readers have no null case, so null is reported with the list of allowed names.
Result<BannerPosition> read_banner_position(JsonView v) { return read_enum<BannerPosition>(v, kPositions); }
Result<BannerSize> read_banner_size(JsonView v) { return read_enum<BannerSize>(v, kSizes); }

// Used by all three writers below, so the platform is spelled the same way in each answer.
void serialize_platform(OrderedJson& object, Platform platform) { object["platform"] = name_of(platform); }

// An ordered_json writes keys in insertion order, so the output follows these assignments.
OrderedJson to_json(const PluginStatus& s) {
  OrderedJson o = OrderedJson::object();
  o["initialized"] = s.initialized;
  serialize_platform(o, s.platform);
  o["testing"] = s.testing;
  o["consentStatus"] = name_of(s.consent_status);
  o["trackingStatus"] = name_of(s.tracking_status);
  o["interstitialReady"] = s.interstitial_ready;
  o["rewardedReady"] = s.rewarded_ready;
  o["bannerVisible"] = s.banner_visible;
  return o;
}

OrderedJson to_json(const InitializeResult& r) {
  OrderedJson o = OrderedJson::object();
  o["initialized"] = r.initialized;
  serialize_platform(o, r.platform);
  o["testing"] = r.testing;
  return o;
}

// ConsentStatus::NotRequired gives {"status":"notRequired"}, from index 2 of kConsent.
OrderedJson status_answer(ConsentStatus s) { return OrderedJson{{"status", name_of(s)}}; }
OrderedJson status_answer(TrackingStatus s) { return OrderedJson{{"status", name_of(s)}}; }

// The event payload has no initialized key, unlike to_json of an InitializeResult.
OrderedJson initialized_payload(Platform platform, bool testing) {
  OrderedJson o = OrderedJson::object();
  serialize_platform(o, platform);
  o["testing"] = testing;
  return o;
}

}  // namespace brevino::placard
