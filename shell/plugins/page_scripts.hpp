// The page scripts the published plugins inject at document start (after the bridge).
#pragma once

#include <string>

namespace brevino::shell::plugins {

// window.alert and window.confirm become calls of "plugin:dialog|message".
std::string dialog_page_script();

// A plain click on a link with target "_blank" (or with Ctrl or Shift) to an
// http(s)/mailto/tel address goes to "plugin:opener|open_url" instead of the web view,
// unless the page handled the click already.
std::string opener_page_script();

}  // namespace brevino::shell::plugins
