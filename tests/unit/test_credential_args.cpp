/*
 * Runs table checks of the keyring argument readers. device_id_of accepts an id only within a
 * length range and character set, and tokens_of needs a valid id plus at least one non-empty
 * string token under a size cap. secret_text and tokens_of_secret must round-trip StoredTokens,
 * while reading stored text back keeps only string-typed token fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "keyring/credential_args.hpp"

using brevino::keyring::StoredTokens;
using nlohmann::json;

namespace {

// One parameter row: name labels the case in failure output and in the generated test name, and ok
// says whether device_id_of should succeed.
struct IdCase {
  const char* name;
  json args;
  bool ok;
};

class DeviceIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(DeviceIdTest, AcceptsOnlyBoundedPrintableIds) {
  const auto& c = GetParam();
  EXPECT_EQ(brevino::keyring::device_id_of(c.args).ok(), c.ok) << c.name;
}

// The boundary rows pin the accepted length to 8 through 128 characters inclusive. Spaces, line
// breaks and the non-ASCII row are refused, and so are a number value, a missing key and an
// argument that is not an object.
INSTANTIATE_TEST_SUITE_P(Ids, DeviceIdTest,
                         ::testing::Values(IdCase{"32 hex digits", {{"deviceId", std::string(32, 'a')}}, true},
                                           IdCase{"8 characters", {{"deviceId", "12345678"}}, true},
                                           IdCase{"7 characters", {{"deviceId", "1234567"}}, false},
                                           IdCase{"128 characters", {{"deviceId", std::string(128, 'f')}}, true},
                                           IdCase{"129 characters", {{"deviceId", std::string(129, 'f')}}, false},
                                           IdCase{"a space", {{"deviceId", "1234 5678"}}, false},
                                           IdCase{"a line break", {{"deviceId", "12345678\n"}}, false},
                                           IdCase{"not ASCII", {{"deviceId", "1234567\xc3\xa9"}}, false},
                                           IdCase{"a number", {{"deviceId", 1234567890}}, false},
                                           IdCase{"missing", json::object(), false},
                                           IdCase{"not an object", json::array({"12345678"}), false}),
                         [](const auto& info) {
                           // gtest test names allow only letters, digits and underscores, so every
                           // other character becomes '_', e.g. "32 hex digits" becomes
                           // "32_hex_digits".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(CredentialTokens, AcceptsOneOrBothTokensOfBoundedLength) {
  const std::string id(32, 'a');
  struct Case {
    json args;
    bool ok;
  };
  // A null refresh beside a token counts as absent. An empty or numeric refresh is refused, and at
  // least one token is required. The token cap is exactly 16 KiB (16384 bytes pass, 16385 fail),
  // and a short device id fails even with a good token.
  const Case cases[] = {
      {{{"deviceId", id}, {"refresh", "r"}, {"token", "t"}}, true},
      {{{"deviceId", id}, {"refresh", "r"}}, true},
      {{{"deviceId", id}, {"token", "t"}, {"refresh", nullptr}}, true},
      {{{"deviceId", id}}, false},
      {{{"deviceId", id}, {"refresh", ""}}, false},
      {{{"deviceId", id}, {"refresh", 5}}, false},
      {{{"deviceId", id}, {"token", std::string(16 * 1024, 'x')}}, true},
      {{{"deviceId", id}, {"token", std::string(16 * 1024 + 1, 'x')}}, false},
      {{{"deviceId", "short"}, {"token", "t"}}, false},
  };
  // The dump is cut to 80 characters so the 16 KiB rows do not flood the failure output.
  for (const auto& c : cases) EXPECT_EQ(brevino::keyring::tokens_of(c.args).ok(), c.ok) << c.args.dump().substr(0, 80);
}

TEST(CredentialSecret, RoundTripsAndReadsOnlyTextTokens) {
  // The refresh token holds a quote and a backslash, so the round trip shows that secret_text
  // escapes them.
  const StoredTokens both{"rt-1\"\\", "at-2"};
  EXPECT_EQ(brevino::keyring::tokens_of_secret(brevino::keyring::secret_text(both)), both);
  const StoredTokens one{std::nullopt, "at-2"};
  EXPECT_EQ(brevino::keyring::tokens_of_secret(brevino::keyring::secret_text(one)), one);
  // Text that is not JSON, or not an object, yields empty StoredTokens. A field of the wrong type
  // is dropped on its own and unknown keys are ignored, so the other token still comes back.
  const std::pair<const char*, StoredTokens> stored[] = {
      {"not json", {}},
      {"[\"rt\"]", {}},
      {R"({"refresh":5,"token":"t"})", {std::nullopt, "t"}},
      {R"({"refresh":"r","other":"x"})", {"r", std::nullopt}},
  };
  for (const auto& [text, expected] : stored) EXPECT_EQ(brevino::keyring::tokens_of_secret(text), expected) << text;
}

}  // namespace
