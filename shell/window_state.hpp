// What a window tells its pages of its own state: its full screen as the window
// manager left it, whoever asked for the change (the page, a key of the window
// manager, another program).
#pragma once

#include <optional>
#include <string>

#include "shell/ipc_types.hpp"

namespace brevino::shell {

class FullscreenReports {
 public:
  explicit FullscreenReports(std::string label) : label_(std::move(label)) {}

  // The payload of the window-state event, {label, fullscreen}, for the toolkit's report
  // of the window's full-screen state; none when the pages were last told the same.
  std::optional<Json> report(bool fullscreen);

 private:
  std::string label_;
  bool told_ = false;  // a window starts out of full screen
};

}  // namespace brevino::shell
