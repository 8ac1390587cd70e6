/*
 * Checks close_texts_from, which reads five close-dialog texts from JSON the page hands over. The
 * shell's own text is kept for any entry that is missing, not a string, empty or longer than 600
 * characters. Input that is not a JSON object gives the shell's texts unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/windows/close_texts.hpp"

using brevino::shell::close_texts_from;
using brevino::shell::CloseTexts;
using brevino::shell::english_close_texts;

namespace {

// Short, distinct texts, so the expectations show which field came from the shell.
const CloseTexts kOwn{"Q", "D", "W", "G", "…"};

struct Case {
  const char* name;
  std::string page;  // what the page hands over
  CloseTexts expected;
};

class CloseTextsFromPage : public ::testing::TestWithParam<Case> {};

TEST_P(CloseTextsFromPage, TakesWhatFitsAndKeepsTheShellsOwnForTheRest) {
  const auto got = close_texts_from(GetParam().page, kOwn);
  const auto& want = GetParam().expected;
  EXPECT_EQ(got.question, want.question);
  EXPECT_EQ(got.detail, want.detail);
  EXPECT_EQ(got.wait, want.wait);
  EXPECT_EQ(got.give_up, want.give_up);
  EXPECT_EQ(got.waiting, want.waiting);
}

// Sets all five keys, so every field should come from the page.
const std::string kAll =
    R"({"closeUnsaved":"Das Video","closeUnsavedDetail":"Wenn","closeWait":"Warten","closeGiveUp":"Ohne",)"
    R"("closeWaiting":"Sobald"})";

// Each case is named by its name field. TooLong and LongestTaken fix the limit: 601 characters
// fall back, 600 are kept. In Underscores the question keeps a_b as is, while the wait and give-up
// texts have every underscore doubled.
INSTANTIATE_TEST_SUITE_P(
    Pages, CloseTextsFromPage,
    ::testing::Values(Case{"All", kAll, {"Das Video", "Wenn", "Warten", "Ohne", "Sobald"}},
                      Case{"SomeMissing", R"({"closeWait":"Warten"})", {"Q", "D", "Warten", "G", "…"}},
                      Case{"NotStringsOrEmpty",
                           R"({"closeUnsaved":3,"closeWait":"","closeGiveUp":null,"closeWaiting":["x"]})", kOwn},
                      Case{"TooLong", R"({"closeUnsaved":")" + std::string(601, 'x') + R"("})", kOwn},
                      Case{"LongestTaken",
                           R"({"closeUnsaved":")" + std::string(600, 'x') + R"("})",
                           {std::string(600, 'x'), "D", "W", "G", "…"}},
                      // A page with no texts (an older one, a browser tab) gives null; a broken one, anything.
                      Case{"Null", "null", kOwn}, Case{"NotJson", "{closeWait:", kOwn},
                      Case{"Array", R"(["Warten"])", kOwn}, Case{"Empty", "", kOwn},
                      // Buttons read underscores as mnemonics; the page's text is shown as written.
                      Case{"Underscores",
                           R"({"closeUnsaved":"a_b","closeWait":"_Wait","closeGiveUp":"x__y"})",
                           {"a_b", "D", "__Wait", "x____y", "…"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
