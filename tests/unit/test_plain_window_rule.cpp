/*
 * The rows pin which addresses open in a plain window. The app's own scheme is accepted only on
 * exactly the host localhost with a path after it, and any data: URI is accepted. A bare host, a
 * look-alike host, another scheme, a blob wrapping the scheme, and the empty string are refused.
 */
#include <gtest/gtest.h>

#include "shell/windows/plain_window_rule.hpp"

using brevino::shell::opens_in_plain_window;

TEST(PlainWindowRule, OnlyOurAssetsAndDataDocuments) {
  const struct {
    const char* uri;
    bool plain;
  } rows[] = {
      {"brevino://localhost/assets/LICENSE-GhYafaEx.txt", true},
      {"brevino://localhost/index.html", true},
      {"data:text/markdown;charset=utf-8;base64,IyBB", true},
      {"data:,x", true},
      {"brevino://localhost", false},
      {"brevino://localhost.example.org/x", false},
      {"brevino://localhostx/x", false},
      {"brevino://other/x", false},
      {"ipc://localhost/plugin%3Aapp%7Cversion", false},
      {"blob:brevino://localhost/5f0e", false},
      {"https://example.org/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(opens_in_plain_window(row.uri), row.plain) << row.uri;
}
