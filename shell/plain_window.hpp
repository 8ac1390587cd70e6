// A second, plain window for a document the page opens in a new browsing context when
// that document is our own: an embedded asset or a data: document (the licences). It
// has no bridge, no plugins and no page scripts; embedded assets keep their policy.
#pragma once

#include <webkit2/webkit2.h>

namespace brevino::shell {

// Opens links of `view` that open in a new browsing context and pass
// opens_in_plain_window in plain windows; every other new-context request goes on as
// before.
void take_plain_window_links(WebKitWebView* view);

}  // namespace brevino::shell
