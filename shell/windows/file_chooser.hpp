// The file chooser a page's file input opens: a native chooser whose filters come from
// the input's accept list, with an "All files" choice beside them.
#pragma once

#include <webkit2/webkit2.h>

namespace brevino::shell {

// Answers every file chooser request of `view` with such a chooser; `content` is the
// view's content manager, which gets the script that notes the input's accept list.
void take_file_choosers(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace brevino::shell
