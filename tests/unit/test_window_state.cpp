// What a window tells its pages of its full screen: each change once, never a repeat.
#include <gtest/gtest.h>

#include <vector>

#include "shell/link.hpp"
#include "shell/plugins/event_bus.hpp"
#include "shell/window_state.hpp"

namespace {
using brevino::shell::FullscreenReports;
using brevino::shell::Json;

TEST(FullscreenReports, TellsEachChangeOnceFromOutOfFullScreen) {
  FullscreenReports reports("main");
  struct Step {
    bool fullscreen;
    std::optional<Json> told;
  };
  const std::vector<Step> steps = {
      {false, std::nullopt},  // a window starts out of full screen
      {true, Json{{"label", "main"}, {"fullscreen", true}}},
      {true, std::nullopt},  // the toolkit reports another state bit; full screen stays
      {false, Json{{"label", "main"}, {"fullscreen", false}}},
      {false, std::nullopt},
      {true, Json{{"label", "main"}, {"fullscreen", true}}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(reports.report(steps[i].fullscreen), steps[i].told) << i;
}

TEST(FullscreenReports, TheEventNameIsOneThePageMayListenFor) {
  EXPECT_TRUE(brevino::shell::plugins::valid_event_name(brevino::shell::link::kWindowStateEvent));
}
}  // namespace
