// A second, plain window for a document the page opens in a new browsing context when
// that document is our own: an embedded asset or a data: document (the licences). It
// has no bridge, no plugins and no page scripts; embedded assets keep their policy.
// One window per document: asking again raises it. It opens over the window of the page
// that asked, as its transient child, under the document's name; Escape and Ctrl+W close
// it. A text document (Markdown or plain) is shown as readable, wrapped text in the
// page's fonts (plain_document.hpp).
#pragma once

#include <webkit2/webkit2.h>

#include "config/asset_source.hpp"

namespace brevino::shell {

// Opens links of `view` that open in a new browsing context and pass
// opens_in_plain_window in plain windows; every other new-context request goes on as
// before. `assets` (which must outlive the view) serves the documents of our own origin.
void take_plain_window_links(WebKitWebView* view, const config::AssetSource* assets);

}  // namespace brevino::shell
