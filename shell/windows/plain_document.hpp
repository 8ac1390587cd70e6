// What the plain window shows for a text document: Markdown as formatted text, plain
// text wrapped, both in the page's fonts and colours, under the document's name. Pure,
// so the table of documents is tested without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevino::shell {

struct ReadableDocument {
  std::string title;  // the document's name
  std::string html;   // a page of its own: no script, no outside resource
};

// For "text/markdown" and "text/plain" (parameters aside); none for any other type, which
// the web view shows itself. The name is a Markdown document's first heading, else the
// file name of `uri` without the build's content tag ("LICENSE-GhYafaEx.txt" reads
// "LICENSE.txt"), else `fallback_title`.
std::optional<ReadableDocument> readable_document(std::string_view uri, std::string_view content_type,
                                                  std::string_view text, std::string_view fallback_title);

// The name of the file an address ends in, percent escapes decoded and the content tag
// of the build's asset names ("-" and eight letters, digits, "_" or "-" before the
// extension) removed; empty when the address names no file (a data: address).
std::string document_file_name(std::string_view uri);

}  // namespace brevino::shell
