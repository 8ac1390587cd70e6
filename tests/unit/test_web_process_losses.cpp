// When a window loads its page again after its web process ended, and when it gives up.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "shell/windows/web_process_losses.hpp"

namespace {
using brevino::shell::WebProcessLosses;
using Decision = WebProcessLosses::Decision;
using std::chrono::seconds;

// Gives the loss times in seconds after a shared start, and the decision expected for each loss in
// turn.
struct Case {
  const char* what;
  std::vector<int> at_seconds;
  std::vector<Decision> decisions;
};

class Losses : public testing::TestWithParam<Case> {};

TEST_P(Losses, DecidesEachLoss) {
  const Case& c = GetParam();
  // With a bound of 3 in 60 seconds, a fourth loss that falls within 60 seconds of the earlier
  // three gives up.
  WebProcessLosses losses(3, seconds(60));
  // An hour past the clock's zero point, so every loss time in a case lies after it.
  const auto start = WebProcessLosses::Clock::time_point{} + std::chrono::hours(1);
  std::vector<Decision> got;
  // A single tracker sees every loss of a case in order, so each decision depends on the losses
  // before it.
  for (int s : c.at_seconds) got.push_back(losses.lost(start + seconds(s)));
  EXPECT_EQ(got, c.decisions) << c.what;
}

constexpr Decision R = Decision::reload;
constexpr Decision G = Decision::give_up;

// In the burst case, the losses at 0 and 1 are an hour old by 3600, so only the burst's own four
// count and its fourth gives up.
INSTANTIATE_TEST_SUITE_P(
    WebProcessLosses, Losses,
    testing::Values(Case{"one loss reloads", {0}, {R}},
                    Case{"the bound within the window still reloads", {0, 1, 2}, {R, R, R}},
                    Case{"one past the bound within the window gives up", {0, 1, 2, 3}, {R, R, R, G}},
                    Case{"losses at once give up as soon", {5, 5, 5, 5}, {R, R, R, G}},
                    // The first loss is exactly a window old at the fourth: it no longer counts.
                    Case{"a loss a window old is forgotten", {0, 20, 40, 60}, {R, R, R, R}},
                    Case{"one just inside the window still counts", {0, 20, 40, 59}, {R, R, R, G}},
                    Case{"losses far apart never give up", {0, 100, 200, 300, 400, 500}, {R, R, R, R, R, R}},
                    Case{"a burst after a quiet hour gives up on its own count",
                         {0, 1, 3600, 3601, 3602, 3603},
                         {R, R, R, R, R, G}}));

// At 61 the loss at 0 is 61 seconds old and dropped, leaving 30 and 61, so the count stays at 2.
TEST(WebProcessLosses, KeepsOnlyTheLossesWithinTheWindow) {
  WebProcessLosses losses(3, seconds(60));
  const auto t = WebProcessLosses::Clock::time_point{};
  losses.lost(t);
  losses.lost(t + seconds(30));
  EXPECT_EQ(losses.recent(), 2u);
  losses.lost(t + seconds(61));
  EXPECT_EQ(losses.recent(), 2u);  // the first one was forgotten
}

}  // namespace
