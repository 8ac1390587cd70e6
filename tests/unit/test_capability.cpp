#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/app_context.hpp"
#include "config/capability.hpp"

using namespace brevino::config;

TEST(ResolvedCapability, Has124KeysEachOneLocalGrantForMain) {
  auto cap = build_resolved_capability();
  ASSERT_TRUE(cap.ok()) << cap.error().message;
  EXPECT_EQ(cap->allowed_commands.size(), 124u);
  EXPECT_TRUE(cap->denied_commands.empty());
  EXPECT_TRUE(cap->command_scopes.empty());
  for (const auto& [key, grants] : cap->allowed_commands) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const Grant& g = grants.front();
    EXPECT_EQ(g.context, ExecutionContext::Local) << key;
    ASSERT_EQ(g.windows.size(), 1u) << key;
    EXPECT_EQ(g.windows.front().text(), "main") << key;
    EXPECT_TRUE(g.webviews.empty()) << key;
    EXPECT_FALSE(g.scope.has_value()) << key;
  }
}

TEST(ResolvedCapability, CommandsPerPlugin) {
  std::map<std::string, int> per_plugin;
  for (auto key : kAllowedCommandKeys) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string_view::npos);
    ++per_plugin[std::string(key.substr(7, bar - 7))];
  }
  const std::map<std::string, int> expected = {
      {"placard", 24}, {"app", 8},     {"event", 4},   {"image", 5},  {"menu", 22}, {"path", 8},  {"resources", 1},
      {"tray", 12},    {"webview", 4}, {"window", 30}, {"dialog", 1}, {"fs", 3},    {"opener", 2}};
  EXPECT_EQ(per_plugin, expected);
  const std::set<std::string_view> keys(kAllowedCommandKeys.begin(), kAllowedCommandKeys.end());
  EXPECT_EQ(keys.size(), 124u);
  for (auto k : {"plugin:dialog|save", "plugin:fs|write_file", "plugin:fs|open", "plugin:fs|write",
                 "plugin:opener|open_url", "plugin:window|set_fullscreen", "plugin:window|set_simple_fullscreen",
                 "plugin:placard|initialize", "plugin:app|version", "plugin:app|shell_version"})
    EXPECT_TRUE(keys.count(k)) << k;
  for (auto k : {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|ask", "plugin:dialog|confirm",
                 "plugin:window|close", "plugin:fs|read_file"})
    EXPECT_FALSE(keys.count(k)) << k;
}

TEST(ResolvedCapability, AscendingKeyOrder) {
  auto cap = build_resolved_capability();
  ASSERT_TRUE(cap.ok());
  auto it = cap->allowed_commands.begin();
  for (auto key : kAllowedCommandKeys) EXPECT_EQ((it++)->first, key);
}

TEST(ResolvedCapability, OpenerGlobalScope) {
  auto cap = build_resolved_capability();
  ASSERT_TRUE(cap.ok());
  ASSERT_EQ(cap->global_scopes.size(), 1u);
  const auto& s = cap->global_scopes.at("opener");
  ASSERT_EQ(s.allow.size(), 4u);
  const char* urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(s.allow[i].fields.size(), 1u);
    EXPECT_EQ(s.allow[i].fields.at("url"), urls[i]);
  }
  EXPECT_TRUE(s.deny.empty());
}

TEST(GlobPattern, Matches) {
  auto p = GlobPattern::compile("main");
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->matches("main"));
  EXPECT_FALSE(p->matches("main2"));
  EXPECT_FALSE(p->matches("Main"));
  EXPECT_FALSE(p->matches(""));
  auto star = GlobPattern::compile("ma*n?");
  ASSERT_TRUE(star.ok());
  EXPECT_TRUE(star->matches("maXXnZ"));
  EXPECT_FALSE(star->matches("man"));
  EXPECT_FALSE(GlobPattern::compile("").ok());
  EXPECT_FALSE(GlobPattern::compile("[a]").ok());
}
