// What a plain window shows for a text document: its name, and the document as a page of
// the player's own look, with nothing of the document able to run or load.
#include <gtest/gtest.h>

#include "shell/windows/plain_document.hpp"

namespace {
using brevino::shell::document_file_name;
using brevino::shell::readable_document;

// The title is the first heading, whether a "#" heading or a "=====" underline heading, with
// inline emphasis and code marks removed. Failing that, it is the asset's file name, with query
// and fragment ignored and percent escapes decoded. A hyphen plus eight-character tag is dropped
// (notes-AbC_9-zQ.md gives notes.md), while short-tag.txt stays whole. Failing that, it is the
// fallback; data: addresses have no file name. Type matching ignores case and parameters.
TEST(PlainDocument, IsNamedByItsHeadingElseItsFileElseTheFallback) {
  const struct {
    const char* uri;
    const char* type;
    const char* text;
    const char* title;
  } rows[] = {
      {"data:text/markdown;base64,xx", "text/markdown", "Intro\n\n# Accordion *sound*\n\n## Readme", "Accordion sound"},
      {"data:text/markdown;base64,xx", "text/markdown;charset=utf-8", "Setext `bank`\n=====\n", "Setext bank"},
      {"data:text/markdown;base64,xx", "text/markdown", "no heading at all", "Brevino"},
      {"brevino://localhost/assets/notes-AbC_9-zQ.md", "text/markdown", "plain", "notes.md"},
      {"brevino://localhost/assets/LICENSE-GhYafaEx.txt", "text/plain", "Copyright", "LICENSE.txt"},
      {"brevino://localhost/assets/LICENSE-GhYafaEx.txt?x#y", "TEXT/PLAIN; charset=utf-8", "", "LICENSE.txt"},
      {"brevino://localhost/assets/my%20notes.txt", "text/plain", "", "my notes.txt"},
      {"brevino://localhost/assets/short-tag.txt", "text/plain", "", "short-tag.txt"},
      {"data:text/plain,hello", "text/plain", "hello", "Brevino"},
  };
  for (const auto& row : rows) {
    const auto doc = readable_document(row.uri, row.type, row.text, "Brevino");
    ASSERT_TRUE(doc) << row.uri;
    EXPECT_EQ(doc->title, row.title) << row.uri;
    // The chosen title must also be the page's own <title>, so the window name and the page agree.
    EXPECT_NE(doc->html.find("<title>" + doc->title + "</title>"), std::string::npos) << row.uri;
  }
}

// Only the markdown and plain-text types produce a page. An empty type, and a type that merely
// starts with "text/markdown", return nothing.
TEST(PlainDocument, OtherTypesAreLeftToTheWebView) {
  for (const char* type : {"text/html", "image/png", "application/octet-stream", "", "text/markdownx"})
    EXPECT_FALSE(readable_document("brevino://localhost/a", type, "x", "Brevino")) << type;
}

// The markdown is rendered, and the code block keeps its leading spaces. Raw script and img tags
// and a javascript: link target must not appear in the output. The page must carry a default-src
// 'none' policy so nothing loads.
TEST(PlainDocument, MarkdownIsFormattedAndNothingInItRunsOrLoads) {
  const auto doc = readable_document("data:text/markdown,x", "text/markdown",
                                     "# Title\n\nSome **bold** text.\n\n```text\nline one\n  line two\n```\n\n"
                                     "<script>alert(1)</script>\n\n<img src=\"https://example.org/x.png\">\n\n"
                                     "[link](javascript:alert(2))\n",
                                     "Brevino");
  ASSERT_TRUE(doc);
  for (const char* part : {"<h1>Title</h1>", "<strong>bold</strong>", "line one\n  line two"})
    EXPECT_NE(doc->html.find(part), std::string::npos) << part;
  for (const char* part : {"<script>alert", "<img", "javascript:"})
    EXPECT_EQ(doc->html.find(part), std::string::npos) << part;
  EXPECT_NE(doc->html.find("default-src 'none'"), std::string::npos);
}

// The text goes into <pre> with quote, less-than, greater-than and ampersand escaped, so markup in
// it shows as text. pre-wrap keeps the indentation while letting long lines wrap.
TEST(PlainDocument, PlainTextIsShownAsTextWrappedInThePagesFont) {
  const auto doc = readable_document("brevino://localhost/assets/LICENSE-GhYafaEx.txt", "text/plain",
                                     "Reserved Font Name \"Leland\" <b>&</b>\n  indented", "Brevino");
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->html.find("<pre>Reserved Font Name &quot;Leland&quot; &lt;b&gt;&amp;&lt;/b&gt;\n  indented</pre>"),
            std::string::npos);
  EXPECT_NE(doc->html.find("white-space:pre-wrap"), std::string::npos);
  EXPECT_NE(doc->html.find("system-ui"), std::string::npos);
}

// Gives "" for a data: address or an address with no file part. The trailing tag is dropped even
// when there is no extension, as with index-BV7onmbx.
TEST(PlainDocument, FileNameOfAnAddress) {
  EXPECT_EQ(document_file_name("data:text/plain,a/b.txt"), "");
  EXPECT_EQ(document_file_name("brevino://localhost/"), "");
  EXPECT_EQ(document_file_name("brevino://localhost/assets/Leland-JhYs4sM8.otf"), "Leland.otf");
  EXPECT_EQ(document_file_name("brevino://localhost/assets/index-BV7onmbx"), "index");
  EXPECT_EQ(document_file_name("brevino://localhost/assets/readme-of-bank.txt"), "readme-of-bank.txt");
}

}  // namespace
