// The save dialog's arguments: what the page sends is taken, bad input is refused
// before any window opens.
#include <gtest/gtest.h>

#include "shell/plugins/save_request.hpp"

namespace {
using brevino::shell::Json;
using brevino::shell::plugins::parse_save_args;
using brevino::shell::plugins::SaveDialogRequest;
using brevino::shell::plugins::with_default_extension;

// The page sends an object whose "options" holds defaultPath and filters. Members that are left
// out stay unset or empty, so {"options":{}} is accepted.
TEST(SaveArgs, TakesTheVideoSaversArguments) {
  const auto r = parse_save_args(Json::parse(
      R"({"options":{"defaultPath":"Brevino 2026-03-05 14-07-09.mp4","filters":[{"name":"Video","extensions":["mp4"]}]}})"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->default_path, "Brevino 2026-03-05 14-07-09.mp4");
  ASSERT_EQ(r->filters.size(), 1u);
  EXPECT_EQ(r->filters[0].name, "Video");
  EXPECT_EQ(r->filters[0].extensions, std::vector<std::string>{"mp4"});
  EXPECT_FALSE(r->title.has_value());
  const auto bare = parse_save_args(Json::parse(R"({"options":{}})"));
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare->default_path.has_value());
  EXPECT_TRUE(bare->filters.empty());
}

// Each parameter is JSON that must be refused, with a message that mentions "options".
class SaveArgsRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(SaveArgsRefused, WithAnErrorNamingTheArgument) {
  const auto r = parse_save_args(Json::parse(GetParam()));
  ASSERT_FALSE(r.ok()) << GetParam();
  EXPECT_NE(r.error().message.find("options"), std::string::npos);
}

// The refused inputs are: a missing, null or non-object options; a non-object top level; a
// wrong-typed defaultPath or title; filters that are not an array; a non-object filter; missing or
// empty extensions; a non-string name or extension; and an extension containing a wildcard or path
// characters.
INSTANTIATE_TEST_SUITE_P(Bad, SaveArgsRefused,
                         ::testing::Values(R"({})", R"({"options":null})", R"({"options":"x"})", R"([])",
                                           R"({"options":{"defaultPath":5}})", R"({"options":{"title":[]}})",
                                           R"({"options":{"filters":{}}})", R"({"options":{"filters":[5]}})",
                                           R"({"options":{"filters":[{"name":"Video"}]}})",
                                           R"({"options":{"filters":[{"name":"Video","extensions":[]}]}})",
                                           R"({"options":{"filters":[{"name":1,"extensions":["mp4"]}]}})",
                                           R"({"options":{"filters":[{"name":"V","extensions":[4]}]}})",
                                           R"({"options":{"filters":[{"name":"V","extensions":["m*4"]}]}})",
                                           R"({"options":{"filters":[{"name":"V","extensions":["../x"]}]}})"));

struct Naming {
  const char* chosen;
  // chosen is the path picked in the dialog, and written is the path expected after the default
  // extension is added.
  std::vector<std::string> extensions;  // of the one filter; empty: no filter
  const char* written;
};

class ChosenName : public ::testing::TestWithParam<Naming> {};

// The first usable extension of the filter is appended only when the chosen name has none. A
// second call must change nothing, so applying it twice is harmless.
TEST_P(ChosenName, GetsTheTakesExtensionOnlyWhenItHasNone) {
  const auto& n = GetParam();
  SaveDialogRequest request;
  if (!n.extensions.empty()) request.filters.push_back({"Video", n.extensions});
  const std::string once = with_default_extension(n.chosen, request);
  EXPECT_EQ(once, n.written) << n.chosen;
  EXPECT_EQ(with_default_extension(once, request), once) << n.chosen;
}

// A trailing dot is filled in rather than doubled. Any existing extension is kept, whatever its
// case and even if the filter names another. Text after a dot in "Mr. Smith" or "Song v1.2", a
// leading-dot name, and a dotted folder do not count as an extension. "*" is skipped in favour of
// the next extension, and a lone "*" or no filter leaves the name unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, ChosenName,
    ::testing::Values(Naming{"/home/u/take", {"mp4"}, "/home/u/take.mp4"},
                      Naming{"/home/u/take", {"webm"}, "/home/u/take.webm"},
                      Naming{"/home/u/fs-take", {"mp4"}, "/home/u/fs-take.mp4"},
                      Naming{"/home/u/take.", {"mp4"}, "/home/u/take.mp4"},
                      Naming{"/home/u/take.mp4", {"mp4"}, "/home/u/take.mp4"},
                      Naming{"/home/u/take.MP4", {"mp4"}, "/home/u/take.MP4"},
                      Naming{"/home/u/take.webm", {"mp4"}, "/home/u/take.webm"},
                      Naming{"/home/u/Brevino 2026-03-05 14-07-09", {"mp4"}, "/home/u/Brevino 2026-03-05 14-07-09.mp4"},
                      Naming{"/home/u/Song v1.2", {"mp4"}, "/home/u/Song v1.2.mp4"},
                      Naming{"/home/u/Mr. Smith", {"mp4"}, "/home/u/Mr. Smith.mp4"},
                      Naming{"/home/u/.hidden", {"mp4"}, "/home/u/.hidden.mp4"},
                      Naming{"/home/my.folder/take", {"mp4"}, "/home/my.folder/take.mp4"},
                      Naming{"/home/u/take", {"*", "webm"}, "/home/u/take.webm"},
                      Naming{"/home/u/take", {"*"}, "/home/u/take"}, Naming{"/home/u/take", {}, "/home/u/take"}));

}  // namespace
