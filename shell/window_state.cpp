/*
 * Reports a window's full-screen state only when it differs from what was last reported.
 */
#include "shell/window_state.hpp"

namespace brevino::shell {

std::optional<Json> FullscreenReports::report(bool fullscreen) {
  if (fullscreen == told_) return std::nullopt;
  told_ = fullscreen;
  return Json{{"label", label_}, {"fullscreen", fullscreen}};
}

}  // namespace brevino::shell
