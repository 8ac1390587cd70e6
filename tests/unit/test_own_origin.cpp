/*
 * Checks which URIs count as the app's own pages, and that the pattern for user scripts covers
 * exactly that origin.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/endpoints.hpp"
#include "shell/assets/own_origin.hpp"

using brevino::shell::is_own_origin;

TEST(OwnOrigin, OnlyDocumentsOfBrevinoLocalhost) {
  const struct {
    const char* uri;
    bool own;
  } cases[] = {
      {"brevino://localhost/index.html", true},
      {"brevino://localhost/", true},
      {"brevino://localhost", true},
      {"brevino://localhost?x", true},
      {"brevino://localhost#top", true},
      {"brevino://localhost/assets/LICENSE-x.txt", true},
      {"brevino://localhost.evil/", false},
      {"brevino://localhostx/", false},
      {"brevino://localhost:8080/", false},
      {"brevino://localhost@127.0.0.1/", false},
      {"brevino://other/", false},
      {"BREVINO://localhost/", false},
      {"blob:brevino://localhost/0b7c5e4f", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,<p>x", false},
      {"ipc://localhost/quit", false},
      {"http://127.0.0.1:8000/", false},
      {"https://account.brevino.app/", false},
      {"file:///tmp/x.html", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_origin(c.uri), c.own) << c.uri;
}

TEST(OwnOrigin, TheUserScriptPatternIsTheSameOrigin) {
  EXPECT_EQ(std::string(brevino::shell::kOwnPagesPattern), std::string(brevino::config::kAppOrigin) + "/*");
}
