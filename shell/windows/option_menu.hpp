// The pop-up list of a page's <select>. The page is always dark, but WebKit draws the
// list as a GTK menu in the desktop theme's colours, whatever the page's colour scheme;
// this one is a GTK menu in the page's own colours, so that the list matches the page.
#pragma once

#include <webkit2/webkit2.h>

namespace brevino::shell {

// Shows every option menu of `view` that way.
void take_option_menus(WebKitWebView* view);

}  // namespace brevino::shell
