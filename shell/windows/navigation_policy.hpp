// The main view shows documents of our own origin only: a navigation of any of its frames
// elsewhere (another origin, blob:, data:, file:, any other about: page) is refused; a
// frame's about:blank or about:srcdoc document is let through (WebKit does not tell the
// frames apart), and gets neither the bridge nor any command. New browsing contexts are
// not navigations of the view and keep their own rules (the plain window, the opener).
#pragma once

#include <webkit2/webkit2.h>

namespace brevino::shell {

void keep_to_own_origin(WebKitWebView* view);

}  // namespace brevino::shell
