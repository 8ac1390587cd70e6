// The filters of the file chooser that opens for a page's file input, from the input's
// accept list (".brevpack", "audio/*", "application/zip", ...). Pure, so the table of
// accept lists is tested without a display.
#pragma once

#include <string>
#include <vector>

namespace brevino::shell {

struct ChooserFilter {
  std::string name;                     // shown in the chooser's filter list
  std::vector<std::string> patterns;    // glob patterns of file names
  std::vector<std::string> mime_types;  // "type/subtype" or "type/*"
};

// One filter named after the usable entries of `accept` (extensions as "*.ext", MIME
// types as they are), then "All files". With no usable entry: no filter at all, the
// chooser lists every file as it would anyway.
std::vector<ChooserFilter> chooser_filters(const std::vector<std::string>& accept);

}  // namespace brevino::shell
