// Identifier shapes and the App ID resolution of the ads bridge.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugins/placard/desktop.hpp"

using namespace brevino::placard;

// Checks each row's text three ways: against the "~" shape, against the "/" shape, and through
// check_ad_unit_id. One table therefore pins the app-ID shape, the ad-unit shape, and that
// check_ad_unit_id accepts just the texts the "/" shape accepts.
TEST(PlacardIds, ShapeTest) {
  struct Case {
    std::string text;
    bool app_id;   // valid with "~"
    bool ad_unit;  // valid with "/"
  };
  // The digit runs the rows are built from. "ca-app-pub-" + d9 + "~" + d9 is accepted. An
  // eight-digit publisher run ("12345678") is refused, and so is either run at seventeen digits
  // (d16 + "7").
  const std::string d9 = "123456789", d16 = "1234567890123456";
  // Beyond run length, the rows expect the following to be refused: an upper-case or mixed-case
  // prefix, surrounding spaces or a trailing newline, an empty run, non-digit or non-ASCII digit
  // characters, a sign, more than one separator, and an embedded NUL. Both sample IDs must pass as
  // app IDs and fail as ad-unit IDs.
  const std::vector<Case> cases{
      {"ca-app-pub-" + d9 + "~" + d9, true, false},
      {"ca-app-pub-" + d16 + "~" + d16, true, false},
      {"ca-app-pub-" + d16 + "/" + "1234567890", false, true},
      {"ca-app-pub-" + d16 + "~" + "1234567890", true, false},
      {"ca-app-pub-12345678~" + d9, false, false},
      {"ca-app-pub-" + d9 + "~" + d16 + "7", false, false},
      {"ca-app-pub-" + d16 + "7/" + d9, false, false},
      {"CA-APP-PUB-" + d9 + "~" + d9, false, false},
      {"Ca-app-pub-" + d9 + "/" + d9, false, false},
      {" ca-app-pub-" + d9 + "~" + d9, false, false},
      {"ca-app-pub-" + d9 + "~" + d9 + " ", false, false},
      {"ca-app-pub-" + d9 + "/" + d9 + "\n", false, false},
      {"ca-app-pub-", false, false},
      {"ca-app-pub", false, false},
      {"", false, false},
      {"ca-app-pub-~", false, false},
      {"ca-app-pub-/" + d9, false, false},
      {"ca-app-pub-" + d9 + "/", false, false},
      {"ca-app-pub-12345a789~" + d9, false, false},
      {"ca-app-pub-" + d9 + "/12345678x", false, false},
      {"ca-app-pub-+23456789/" + d9, false, false},
      {"ca-app-pub-" + d9 + "~1234~56789", false, false},
      {"ca-app-pub-" + d9 + "/1234/56789", false, false},
      {"ca-app-pub-" + d9 + "~" + d9 + "/" + d9, false, false},
      {"ca-app-pub-" + d9 + std::string("\0", 1) + d9, false, false},
      {"ca-app-pub-\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5~" + d9, false, false},  // Arabic-Indic digits
      {std::string(kAndroidSampleAppId), true, false},
      {std::string(kIosSampleAppId), true, false},
  };
  for (const auto& c : cases) {
    // Many rows differ from each other by one character, so the failing text is put into the
    // message.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_ad_id(c.text, '~'), c.app_id);
    EXPECT_EQ(is_valid_ad_id(c.text, '/'), c.ad_unit);
    EXPECT_EQ(check_ad_unit_id(c.text).ok(), c.ad_unit);
  }
  // Both sample app IDs are pinned at 38 characters, so a change to either constant is caught here
  // as well as by the shape rows.
  EXPECT_EQ(kAndroidSampleAppId.size(), 38u);
  EXPECT_EQ(kIosSampleAppId.size(), 38u);
}

// The spaces around the text stay inside the backticks, so the refusal quotes the input untrimmed.
// The message opens with the same "invalid configuration: " prefix that CodesAndMessages pins for
// InvalidConfiguration.
TEST(PlacardIds, AdUnitRefusalQuotesTheIdentifierAsReceived) {
  const auto checked = check_ad_unit_id(" ca-app-pub-1/2 ");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code(), "INVALID_CONFIGURATION");
  EXPECT_EQ(checked.error().message(),
            "invalid configuration: ` ca-app-pub-1/2 ` is not a valid Ad Unit ID; expected the "
            "`ca-app-pub-<publisher id>/<ad unit id>` shape from the AdMob console");
}

// The expected order is as follows. On Android, a set own id wins over the shared one. Otherwise a
// set shared app_id wins, and an empty one still counts as set. Otherwise, in testing mode, iOS
// gets the iOS sample and Linux and macOS get the Android sample. With no testing flag there is no
// value.
TEST(PlacardIds, ResolveAppId) {
  struct Case {
    const char* name;
    AdMobConfig config;
    Platform platform;
    std::optional<std::string> expected;
  };
  AdMobConfig testing;
  testing.is_testing = true;
  AdMobConfig empty_app_id;
  empty_app_id.app_id = "";
  empty_app_id.is_testing = true;
  AdMobConfig per_platform;
  per_platform.android_app_id = "android";
  per_platform.ios_app_id = "ios";
  per_platform.is_testing = true;
  // Copies per_platform, so it keeps both per-platform ids and testing, then adds a shared id. Its
  // Linux and Windows rows show the shared id beating the sample.
  AdMobConfig all = per_platform;
  all.app_id = "shared";
  // Not in testing mode. Its Android row shows an empty own id taking precedence over "shared".
  AdMobConfig empty_android;
  empty_android.android_app_id = "";
  empty_android.app_id = "shared";
  const std::vector<Case> cases{
      {"testing, nothing configured", testing, Platform::Linux, std::string(kAndroidSampleAppId)},
      {"testing on ios", testing, Platform::Ios, std::string(kIosSampleAppId)},
      {"testing on macos", testing, Platform::Macos, std::string(kAndroidSampleAppId)},
      {"not testing", AdMobConfig{}, Platform::Linux, std::nullopt},
      {"empty appId counts", empty_app_id, Platform::Linux, std::string()},
      {"per-platform ids do not apply here", per_platform, Platform::Linux, std::string(kAndroidSampleAppId)},
      {"android's own", per_platform, Platform::Android, std::string("android")},
      {"ios's own", per_platform, Platform::Ios, std::string("ios")},
      {"appId on linux", all, Platform::Linux, std::string("shared")},
      {"appId on windows", all, Platform::Windows, std::string("shared")},
      {"an empty own id still wins", empty_android, Platform::Android, std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_app_id(c.config, c.platform), c.expected);
  }
  // For kPlatform, testing with nothing configured must give a value that itself passes the "~"
  // shape check. The dereference relies on that value being present.
  EXPECT_TRUE(is_valid_ad_id(*resolve_app_id(testing, kPlatform), '~'));
}
