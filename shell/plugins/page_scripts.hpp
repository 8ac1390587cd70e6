// The page scripts the published plugins inject at document start (after the bridge).
#pragma once

namespace brevino::shell::plugins {

// window.alert and window.confirm become calls of "plugin:dialog|message".
extern const char* const kDialogPageScript;

// A plain click on a link with target "_blank" (or with Ctrl or Shift) to an
// http(s)/mailto/tel address goes to "plugin:opener|open_url" instead of the web view,
// unless the page handled the click already.
extern const char* const kOpenerPageScript;

}  // namespace brevino::shell::plugins
