/*
 * Checks the embed helpers. base64 must match the standard padded encoding, and csp_sha256_source
 * must give a quoted 'sha256-…' source. reserialise_html must normalise markup while collecting
 * external script src values and inline script bodies.
 */
#include <gtest/gtest.h>

#include "digest.hpp"
#include "html.hpp"

using namespace brevino::embed;

TEST(Embed, Base64) {
  auto b = [](std::string s) { return base64({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); };
  // A one-byte tail gives two characters and "==", a two-byte tail three characters and "=", and
  // whole three-byte groups need no padding, e.g. "foo" gives "Zm9v".
  EXPECT_EQ(b(""), "");
  EXPECT_EQ(b("f"), "Zg==");
  EXPECT_EQ(b("fo"), "Zm8=");
  EXPECT_EQ(b("foo"), "Zm9v");
  EXPECT_EQ(b("foobar"), "Zm9vYmFy");
}

TEST(Embed, Sha256Source) {
  const std::string abc = "abc";
  const auto s = csp_sha256_source({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
  EXPECT_EQ(s, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 53 characters: 44 base64 characters for the 32-byte digest, 7 for "sha256-", and the 2
  // surrounding quotes.
  EXPECT_EQ(s.size(), 53u);
}

TEST(Embed, ReserialiseValuelessAttributes) {
  const auto p = reserialise_html(
      "<!doctype html>\n<html lang=\"uk\"><head><meta charset=\"UTF-8\" />"
      "<script type=\"module\" crossorigin src=\"./assets/index-A.js\"></script>"
      "<link rel=stylesheet crossorigin href='./assets/index-B.css'></head>"
      "<body><div id=\"root\"></div></body></html>\n");
  // Valueless attributes gain ="", and unquoted or single-quoted values become double-quoted. The
  // slash of a self-closing void element is dropped, while the doctype and the trailing newline
  // are kept.
  EXPECT_EQ(p.text,
            "<!doctype html>\n<html lang=\"uk\"><head><meta charset=\"UTF-8\">"
            "<script type=\"module\" crossorigin=\"\" src=\"./assets/index-A.js\"></script>"
            "<link rel=\"stylesheet\" crossorigin=\"\" href=\"./assets/index-B.css\"></head>"
            "<body><div id=\"root\"></div></body></html>\n");
  ASSERT_EQ(p.script_srcs.size(), 1u);
  EXPECT_EQ(p.script_srcs[0], "./assets/index-A.js");
  EXPECT_TRUE(p.inline_scripts.empty());
}

TEST(Embed, InlineScriptsAreCollectedVerbatim) {
  // An empty script body is not collected, and the tag name matches regardless of case. The '<b>'
  // inside script text stays text rather than being parsed as a tag.
  const auto p = reserialise_html("<p>x</p><script>let a = '<b>';</script><script></script><SCRIPT>b()</SCRIPT>");
  ASSERT_EQ(p.inline_scripts.size(), 2u);
  EXPECT_EQ(p.inline_scripts[0], "let a = '<b>';");
  EXPECT_EQ(p.inline_scripts[1], "b()");
}

TEST(Embed, CommentsAndTextKept) {
  const std::string in = "<!-- <a b> -->text & more<br/>";
  // The comment's inner markup and the bare '&' pass through unchanged; only "<br/>" loses its
  // slash.
  EXPECT_EQ(reserialise_html(in).text, "<!-- <a b> -->text & more<br>");
}
