// Re-serialisation of an HTML page for the asset table: attributes are written as
// name="value" (a valueless attribute as name=""), inline scripts and module script
// sources are collected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevino::embed {

struct HtmlPage {
  std::string text;                         // the re-serialised page
  std::vector<std::string> inline_scripts;  // text of each non-empty inline <script>
  std::vector<std::string> script_srcs;     // the src of each <script src=...>, in order
};

HtmlPage reserialise_html(std::string_view html);

}  // namespace brevino::embed
