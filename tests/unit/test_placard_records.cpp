// Reading rules of the ads bridge's records: both forms, repeated keys, nulls, enums.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugins/placard/error.hpp"
#include "plugins/placard/lib.hpp"
#include "plugins/placard/models.hpp"

using namespace brevino;
using namespace brevino::placard;

namespace {

// Parses the text, then hands the reader the repeated-key notes gathered by the parse, so a reader
// can refuse a key seen twice. A failure in either step becomes nullopt, so the tables compare
// only success and the read value, never error details.
template <typename T>
std::optional<T> read_text(const std::string& text, Result<T> (*read)(JsonView)) {
  auto parsed = read_json_text(text);
  if (!parsed) return std::nullopt;
  auto value = read(JsonView(parsed->value, &parsed->repeated));
  if (!value) return std::nullopt;
  return *value;
}

template <typename T>
struct Row {
  const char* text;
  // expected is empty when the row's text must be refused by the parse or by the reader.
  std::optional<T> expected;  // none: unreadable
};

// A mismatch on presence is an ASSERT, so it ends check_table at that row and no later rows are
// checked. Values are compared with the record's operator==.
template <typename T>
void check_table(const std::vector<Row<T>>& rows, Result<T> (*read)(JsonView)) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto got = read_text(row.text, read);
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (got) {
      EXPECT_TRUE(*got == *row.expected);
    }
  }
}

// Gives the record that {"appId": "x"} reads to when called as app_id("x"): defaults with only the
// shared id set.
AdMobConfig app_id(std::string id) {
  AdMobConfig c;
  c.app_id = std::move(id);
  return c;
}

}  // namespace

// The rows show the following rules. Object and array forms both read, and [] gives defaults.
// Unknown keys are ignored, including repeats of them. Key names are case-sensitive. A null appId
// means absent, but a null boolean is refused. Any repeat of a record key is refused, even with
// the same value. Wrong value types are refused, and so is a top level that is not an object or
// array.
TEST(PlacardRecords, AdMobConfigReadingRules) {
  // Matches the array row ["x", null, null, true], which shows index 0 as the shared id and index
  // 3 as isTesting.
  AdMobConfig testing_x = app_id("x");
  testing_x.is_testing = true;
  // The five booleans are set by one chained assignment. This is what the eight-entry array with
  // five trues reads to, so indexes 3 to 7 are the booleans. A ninth entry is refused.
  AdMobConfig all_flags;
  all_flags.is_testing = all_flags.initialize_on_startup = all_flags.request_tracking_authorization =
      all_flags.automatically_request_consent = all_flags.debug = true;
  // ios_app_id is "" rather than unset. The array row with "" at index 2 must yield an empty id,
  // not an absent one. Index 1 is the Android id.
  AdMobConfig platforms;
  platforms.android_app_id = "a";
  platforms.ios_app_id = "";
  check_table<AdMobConfig>(
      {
          {"{}", AdMobConfig{}},
          {"[]", AdMobConfig{}},
          {R"({"unknown": [1, {"deep": null}]})", AdMobConfig{}},
          {R"({"other": 1, "other": "again", "other": null})", AdMobConfig{}},
          {R"({"AppId": "x", "istesting": 5})", AdMobConfig{}},
          {R"({"appId": null})", AdMobConfig{}},
          {R"(["x", null, null, true])", testing_x},
          {R"({"appId": "x", "isTesting": true})", testing_x},
          {R"([null, "a", "", false, false])", platforms},
          {R"([null, null, null, true, true, true, true, true])", all_flags},
          // A repeated key inside an ignored value is not the record's.
          {R"({"junk": {"appId": 1, "appId": 2}, "appId": "x"})", app_id("x")},
          {R"({"appId": "a", "appId": "b"})", std::nullopt},
          {R"({"appId": "a", "appId": "a"})", std::nullopt},
          {R"({"debug": true, "x": 0, "debug": true})", std::nullopt},
          {R"([null, null, null, false, false, false, false, false, null])", std::nullopt},
          {R"({"isTesting": null})", std::nullopt},
          {R"([null, null, null, null])", std::nullopt},
          {R"({"debug": "true"})", std::nullopt},
          {R"({"debug": 1})", std::nullopt},
          {R"({"appId": 5})", std::nullopt},
          {R"({"appId": ["x"]})", std::nullopt},
          {R"("text")", std::nullopt},
          {"5", std::nullopt},
          {"true", std::nullopt},
          {"null", std::nullopt},
      },
      &read_admob_config);
}

// The rules here are as follows. adUnitIds is either an object keyed banner, interstitial and
// rewarded, or a three-entry array in that order. The outer record is an object or a one-entry
// array. A null adUnitIds is refused, while a null member inside it means absent. A fourth entry,
// a non-string id, a plain string, or a second outer entry is refused. Repeated keys are refused
// at both depths.
TEST(PlacardRecords, ConfigureOptionsAndAdUnitIds) {
  ConfigureOptions three;
  // The aggregate order (banner, interstitial, rewarded) matches the keyed row that reads to the
  // same record.
  three.ad_unit_ids = AdUnitIds{"a", "b", "c"};
  ConfigureOptions banner_only;
  banner_only.ad_unit_ids.banner = "ok";
  check_table<ConfigureOptions>(
      {
          {"{}", ConfigureOptions{}},
          {"[]", ConfigureOptions{}},
          {R"({"adUnitIds": {"banner": null}})", ConfigureOptions{}},
          {R"({"adUnitIds": {}})", ConfigureOptions{}},
          {R"({"adUnitIds": []})", ConfigureOptions{}},
          {R"({"adUnitIds": ["a", "b", "c"]})", three},
          {R"([["a", "b", "c"]])", three},
          {R"([{"banner": "a", "interstitial": "b", "rewarded": "c"}])", three},
          // A value replaced by its repeated key must not lend its notes to a later object.
          {R"({"junk": {"banner": 1, "banner": 2}, "junk": 0, "adUnitIds": {"banner": "ok"}})", banner_only},
          {R"({"adUnitIds": null})", std::nullopt},
          {R"([null])", std::nullopt},
          {R"({"adUnitIds": {"banner": "a", "banner": "b"}})", std::nullopt},
          {R"({"adUnitIds": {"banner": "a"}, "adUnitIds": {"banner": "a"}})", std::nullopt},
          {R"({"adUnitIds": ["a", "b", "c", "d"]})", std::nullopt},
          {R"({"adUnitIds": {"rewarded": 7}})", std::nullopt},
          {R"({"adUnitIds": "a"})", std::nullopt},
          {R"([{}, {}])", std::nullopt},
      },
      &read_configure_options);
}

// The position is required, so empty forms and a null position are refused. It reads from a
// lower-case name or from a one-key object whose value is null. A capitalised or unknown name, a
// non-null value, two keys, a repeated key, an empty object, a number, or an array is refused.
// Extra outer keys are ignored.
TEST(PlacardRecords, BannerPositionOptionsNeedAValueName) {
  const SetBannerPositionOptions top{BannerPosition::Top}, bottom{BannerPosition::Bottom};
  check_table<SetBannerPositionOptions>(
      {
          {R"({"position": "bottom"})", bottom},
          {R"({"position": {"bottom": null}})", bottom},
          {R"({"position": "top", "extra": 1})", top},
          {R"(["top"])", top},
          {R"([{"top": null}])", top},
          {"{}", std::nullopt},
          {"[]", std::nullopt},
          {R"({"position": null})", std::nullopt},
          {R"([null])", std::nullopt},
          {R"({"position": "Bottom"})", std::nullopt},
          {R"({"position": "left"})", std::nullopt},
          {R"({"position": {"bottom": 1}})", std::nullopt},
          {R"({"position": {"bottom": {}}})", std::nullopt},
          {R"({"position": {"top": null, "bottom": null}})", std::nullopt},
          {R"({"position": {"top": null, "top": null}})", std::nullopt},
          {R"({"position": {}})", std::nullopt},
          {R"({"position": 0})", std::nullopt},
          {R"({"position": ["top"]})", std::nullopt},
          {R"(["top", "bottom"])", std::nullopt},
      },
      &read_set_banner_position_options);
}

// In object form every member is optional and null means absent. The array form needs exactly
// three entries, with nulls allowed, so [], two entries or four entries are refused. Size names
// are case-sensitive, and a name outside the six sizes is refused.
TEST(PlacardRecords, ShowBannerOptionsArrayFormNeedsEveryValue) {
  const ShowBannerOptions full{"u", BannerPosition::Top, BannerSize::LargeBanner};
  // Shows that the one-key object form also reads for size, not only for position.
  const ShowBannerOptions sized{std::nullopt, std::nullopt, BannerSize::Adaptive};
  check_table<ShowBannerOptions>(
      {
          {"{}", ShowBannerOptions{}},
          {R"([null, null, null])", ShowBannerOptions{}},
          {R"({"position": null, "size": null, "adUnitId": null})", ShowBannerOptions{}},
          {R"(["u", "top", "largeBanner"])", full},
          {R"({"adUnitId": "u", "position": {"top": null}, "size": "largeBanner"})", full},
          {R"({"size": {"adaptive": null}})", sized},
          {"[]", std::nullopt},
          {R"(["u", "top"])", std::nullopt},
          {R"(["u", "top", "banner", null])", std::nullopt},
          {R"({"size": "LargeBanner"})", std::nullopt},
          {R"({"size": "smartBanner"})", std::nullopt},
          {R"({"size": 3})", std::nullopt},
          {R"({"position": "middle"})", std::nullopt},
      },
      &read_show_banner_options);
}

// The array form needs exactly one entry, and [] is refused. A null adUnitId means absent. A
// boolean is refused, and so is a repeated key.
TEST(PlacardRecords, LoadAdOptions) {
  check_table<LoadAdOptions>(
      {
          {"{}", LoadAdOptions{}},
          {R"({"adUnitId": null})", LoadAdOptions{}},
          {R"(["x"])", LoadAdOptions{"x"}},
          {R"([null])", LoadAdOptions{}},
          {"[]", std::nullopt},
          {R"(["x", 1])", std::nullopt},
          {R"({"adUnitId": false})", std::nullopt},
          {R"({"adUnitId": "x", "adUnitId": "y"})", std::nullopt},
      },
      &read_load_ad_options);
}

// Each value goes through name_of and back. Its name, read as a plain string and in the one-key
// object form, must give the same value, so the names and the readers stay in step.
TEST(PlacardRecords, EveryEnumerationValueNameReads) {
  for (auto p : {BannerPosition::Top, BannerPosition::Bottom}) {
    const std::string name(name_of(p));
    EXPECT_EQ(read_text("\"" + name + "\"", &read_banner_position), p);
    EXPECT_EQ(read_text("{\"" + name + "\": null}", &read_banner_position), p);
  }
  // The six sizes are listed by hand. A size added to the enum but not to this list goes unchecked
  // here.
  for (auto s : {BannerSize::Banner, BannerSize::LargeBanner, BannerSize::MediumRectangle, BannerSize::FullBanner,
                 BannerSize::Leaderboard, BannerSize::Adaptive}) {
    const std::string name(name_of(s));
    EXPECT_EQ(read_text("\"" + name + "\"", &read_banner_size), s) << name;
    EXPECT_EQ(read_text("{\"" + name + "\": null}", &read_banner_size), s) << name;
  }
}

// read_setup_config does not fail. Text that does not read cleanly gives the default config. The
// rows include trailing content after the value, a repeated key, a ninth array entry, a trailing
// comma, comments, empty text, null, and a JSON string whose contents look like an object.
// Surrounding spaces, tabs and line breaks are accepted.
TEST(PlacardRecords, SetupTextFallsBackToTheDefaultsWhenUnreadable) {
  struct Case {
    const char* text;
    AdMobConfig expected;
  };
  const std::vector<Case> cases{
      {R"({"appId": "x"})", app_id("x")},
      {"  \n\t{\"appId\": \"x\"}\r\n ", app_id("x")},
      {R"({"appId": "x"} {})", {}},
      {R"({"appId": "x"}x)", {}},
      {R"({"appId": "x", "appId": "x"})", {}},
      {R"([null, null, null, false, false, false, false, false, null])", {}},
      {R"({"appId": "x",})", {}},
      {"// comment\n{\"appId\": \"x\"}", {}},
      {"", {}},
      {"null", {}},
      {"\"{}\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(read_setup_config(c.text) == c.expected);
  }
  // Deeper than any record goes: refused rather than walked.
  EXPECT_TRUE(read_setup_config(std::string(100000, '[') + std::string(100000, ']')) == AdMobConfig{});
  // read_json_text accepts 100 nested arrays and refuses 200, so its depth limit lies between the
  // two. The very deep case above rests on that limit.
  EXPECT_FALSE(read_json_text(std::string(200, '[') + std::string(200, ']')));
  EXPECT_TRUE(read_json_text(std::string(100, '[') + std::string(100, ']')));
}

// Detail text is ignored by NotInitialized, AdNotReady and ConsentRequired, as the "ignored" case
// shows. The other kinds append it after a fixed prefix, and UnsupportedPlatform places it as the
// platform name.
TEST(PlacardErrors, CodesAndMessages) {
  using K = PluginError::Kind;
  struct Case {
    PluginError error;
    const char* code;
    const char* message;
  };
  const std::vector<Case> cases{
      {{K::NotInitialized, "ignored"},
       "NOT_INITIALIZED",
       "the plugin is not initialized yet; call `AdMob.initialize()` first"},
      {{K::InvalidConfiguration, "x"}, "INVALID_CONFIGURATION", "invalid configuration: x"},
      {{K::InvalidArgument, "y"}, "INVALID_ARGUMENT", "invalid argument: y"},
      {{K::AdNotReady, ""}, "AD_NOT_READY", "the ad is not ready yet; load it first and wait for it to resolve"},
      {{K::ConsentRequired, ""},
       "CONSENT_REQUIRED",
       "consent is required before ads can be requested; call `AdMob.requestConsent()` first"},
      {{K::LoadFailed, "z"}, "LOAD_FAILED", "failed to load the ad: z"},
      {{K::ShowFailed, "w"}, "SHOW_FAILED", "failed to show the ad: w"},
      {{K::UnsupportedPlatform, "linux"}, "UNSUPPORTED_PLATFORM", "this API is not supported on linux"},
      {{K::Native, "n"}, "NATIVE_ERROR", "native error: n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The strings are compared after dump() against an OrderedJson built code first, so key order
    // is part of the expectation, not just the values.
    EXPECT_EQ(serialize_error(c.error).dump(), OrderedJson({{"code", c.code}, {"message", c.message}}).dump());
  }
}
