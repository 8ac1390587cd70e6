// The opener's URL check against the program's own global scope.
#include <gtest/gtest.h>

#include <string>

#include "config/capability.hpp"
#include "shell/plugins/url_scope.hpp"

namespace {
using brevino::config::opener_global_scope;
using brevino::shell::plugins::check_open_url;
using brevino::shell::plugins::kMaxUrlBytes;

struct UrlCase {
  const char* url;
  bool allowed;
};

class OpenerScope : public ::testing::TestWithParam<UrlCase> {};

// A fresh global scope per case. A refusal's message must begin with "Not allowed to open url";
// rfind at position 0 tests exactly that prefix.
TEST_P(OpenerScope, AllowsOnlyTheFourSchemes) {
  const auto scope = opener_global_scope();
  const auto st = check_open_url(GetParam().url, &scope);
  EXPECT_EQ(st.ok(), GetParam().allowed) << GetParam().url;
  if (!st) {
    EXPECT_EQ(st.error().message.rfind("Not allowed to open url", 0), 0u) << st.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerScope,
    ::testing::Values(UrlCase{"https://brevino.app/", true}, UrlCase{"http://example.org/a?b=c#d", true},
                      UrlCase{"mailto:someone@example.org", true}, UrlCase{"tel:+4912345", true},
                      UrlCase{"https://user@host:8443/x", true},
                      // other schemes
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"brevino://localhost/index.html", false}, UrlCase{"ftp://example.org/", false},
                      UrlCase{"data:text/html,hi", false}, UrlCase{"HTTPS://brevino.app/", false},
                      UrlCase{"smb://host/share", false},
                      // malformed
                      UrlCase{"", false}, UrlCase{"https:", false}, UrlCase{"https:brevino.app", false},
                      UrlCase{"https:///path", false}, UrlCase{"https://", false}, UrlCase{"https://@/", false},
                      UrlCase{"//brevino.app/", false}, UrlCase{"brevino.app", false},
                      UrlCase{"https://brevino.app/a b", false}, UrlCase{"https://brevino.app/\n", false},
                      UrlCase{"https://br\xc3\xa9vino.app/", false}, UrlCase{" https://brevino.app/", false},
                      UrlCase{"1https://brevino.app/", false}, UrlCase{"mailto:", false}));

TEST(OpenerScopeLimits, RefusesAnOverLongUrlButTakesOneAtTheLimit) {
  const auto scope = opener_global_scope();
  std::string url = "https://brevino.app/";
  // The prefix is 20 bytes, so kMaxUrlBytes - 20 added bytes make the URL exactly kMaxUrlBytes
  // long. The limit is inclusive, and one byte more is refused.
  url += std::string(kMaxUrlBytes - url.size(), 'a');
  EXPECT_TRUE(check_open_url(url, &scope).ok());
  url += 'a';
  EXPECT_FALSE(check_open_url(url, &scope).ok());
}

TEST(OpenerScopeLimits, NoScopeAndDenyEntriesRefuse) {
  // With no scope at all nothing is allowed, not even an https URL.
  EXPECT_FALSE(check_open_url("https://brevino.app/", nullptr).ok());
  auto scope = opener_global_scope();
  scope.deny.push_back({{{"url", "https://evil.example/*"}}});
  // A matching deny entry overrides the https allow, while a URL outside its pattern still passes.
  EXPECT_FALSE(check_open_url("https://evil.example/x", &scope).ok());
  EXPECT_TRUE(check_open_url("https://brevino.app/x", &scope).ok());
}

}  // namespace
