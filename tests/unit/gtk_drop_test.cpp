// Which drags the shell takes from the web view: those that offer addresses (files,
// links), which the web view would otherwise load in place of the page.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "shell/windows/file_drop.hpp"

namespace {

TEST(FileDrop, TheTargetsThatCarryAddresses) {
  using brevino::shell::offers_addresses;
  struct Case {
    std::vector<std::string_view> targets;
    bool addresses;
  };
  const Case cases[] = {
      {{"text/uri-list"}, true}, {{"UTF8_STRING", "text/plain", "text/x-moz-url"}, true},
      {{"_NETSCAPE_URL"}, true}, {{"UTF8_STRING", "text/plain"}, false},
      {{"text/html"}, false},    {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(offers_addresses(c.targets), c.addresses) << c.targets.size();
}

}  // namespace
