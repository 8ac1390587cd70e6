/*
 * Tests capability resolution. Permission names in a capability document expand through plugin
 * manifests and their permission sets into allowed and denied command tables keyed
 * plugin:NAME|COMMAND, plus per-plugin global scopes. The bundled result is pinned exactly to
 * kGrantedCommandKeys and to fixed per-plugin counts. A small hand-written set of manifests,
 * kWorld, shows each rule on its own: nested sets, core:PART naming, deduplication and the error
 * texts for names that resolve to nothing. Manifest parsing, set-cycle detection, capability
 * document parsing and glob window patterns are checked as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/capability.hpp"
#include "granted_commands.hpp"

using namespace brevino::config;
using brevino::test_data::kGrantedCommandKeys;

namespace {

// Parses each named manifest. A failed parse records a test failure and the manifest is left out
// of the map, so later expectations follow the parse error.
ManifestMap manifests_of(std::vector<std::pair<std::string, std::string>> sources) {
  ManifestMap map;
  for (const auto& [name, json] : sources) {
    auto m = parse_manifest(name, json);
    EXPECT_TRUE(m.ok()) << name << ": " << m.error().message;
    if (m) map.entries.emplace_back(name, std::move(m).value());
  }
  return map;
}

// A local capability (the true) for the main window, granting the given permission names in order.
CapabilityDocument capability_of(std::vector<std::string> permissions) {
  return CapabilityDocument{{"main"}, true, std::move(permissions)};
}

}  // namespace

// Compares in iteration order, so the map's keys must come in the same order as
// kGrantedCommandKeys, not merely form the same set.
TEST(ResolvedCapability, EqualsExactlyTheGrantedCommands) {
  auto cap = build_resolved_capability();
  ASSERT_TRUE(cap.ok()) << cap.error().message;
  std::vector<std::string_view> keys;
  for (const auto& [key, _] : cap->allowed_commands) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string_view>(kGrantedCommandKeys.begin(), kGrantedCommandKeys.end()));
}

// Every bundled key has exactly one local grant for the window pattern main, with no webview list
// and no per-command scope. Nothing is denied, and no command scopes exist.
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

// substr(7, bar - 7) takes the text between the seven-character plugin: prefix and the bar; for
// example, plugin:fs|open gives fs.
TEST(ResolvedCapability, CommandsPerPlugin) {
  auto cap = build_resolved_capability();
  ASSERT_TRUE(cap.ok()) << cap.error().message;
  std::map<std::string, int> per_plugin;
  for (const auto& [key, _] : cap->allowed_commands) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos);
    ++per_plugin[key.substr(7, bar - 7)];
  }
  // These counts sum to 124, the total checked by the previous test.
  const std::map<std::string, int> expected = {
      {"placard", 24}, {"app", 8},     {"event", 4},   {"image", 5},  {"menu", 22}, {"path", 8},  {"resources", 1},
      {"tray", 12},    {"webview", 4}, {"window", 30}, {"dialog", 1}, {"fs", 3},    {"opener", 2}};
  EXPECT_EQ(per_plugin, expected);
  const auto& keys = cap->allowed_commands;
  for (auto k : {"plugin:dialog|save", "plugin:fs|write_file", "plugin:fs|open", "plugin:fs|write",
                 "plugin:opener|open_url", "plugin:window|set_fullscreen", "plugin:window|set_simple_fullscreen",
                 "plugin:placard|initialize", "plugin:app|version", "plugin:app|shell_version"})
    EXPECT_TRUE(keys.count(k)) << k;
  // Commands of granted plugins that the capability leaves out, such as the other dialog kinds or
  // closing a window.
  for (auto k : {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|ask", "plugin:dialog|confirm",
                 "plugin:window|close", "plugin:fs|read_file", "plugin:opener|open_path", "plugin:app|show"})
    EXPECT_FALSE(keys.count(k)) << k;
}

// opener is the only plugin with a global scope. Its four allow entries keep their manifest order,
// and each has just a url field.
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

// Fourteen manifests are loaded, placard among them, and the application contributes none of its
// own.
TEST(ResolvedCapability, ContextCarriesTheManifestsAndTheResolution) {
  auto authority = build_permission_authority();
  ASSERT_TRUE(authority.ok()) << authority.error().message;
  EXPECT_EQ(authority->manifests.entries.size(), 14u);
  EXPECT_NE(authority->manifests.find("placard"), nullptr);
  EXPECT_FALSE(authority->app_has_manifest);
}

// A small world of manifests that shows each resolution rule on its own.
const std::vector<std::pair<std::string, std::string>> kWorld = {
    {"core", R"({"sets": {"default": {"permissions": ["core:a:default", "core:b:default"]}}})"},
    {"core:a",
     R"({"permissions": {"allow-x": {"commands": {"allow": ["x"]}}, "allow-y": {"commands": {"allow": ["y"]}}},
                  "sets": {"default": {"permissions": ["allow-x", "allow-y"]}}})"},
    {"core:b", R"({"permissions": {"allow-z": {"commands": {"allow": ["z"]}}},
                  "sets": {"default": {"permissions": ["allow-z"]}}})"},
    {"p", R"({"permissions": {
                "allow-go": {"commands": {"allow": ["go"]}},
                "deny-stop": {"commands": {"deny": ["stop"]}},
                "allow-web": {"scope": {"allow": [{"url": "https://*"}], "deny": [{"url": "https://bad/*"}]}}},
              "sets": {"default": {"permissions": ["allow-go", "allow-web"]}, "all": {"permissions": ["default", "deny-stop"]}}})"},
};

// Each case gives the permissions granted, the expected allowed and denied keys, and the expected
// sizes of plugin p's global allow and deny lists. Every allowed key must carry exactly one grant.
// Parts of core are reached under their short names, so core:default yields plugin:a|x.
TEST(ResolveCapability, RulesOnASmallWorld) {
  const auto world = manifests_of(kWorld);
  struct Case {
    std::vector<std::string> permissions;
    std::set<std::string> allowed, denied;
    size_t scope_allow, scope_deny;
  };
  const std::vector<Case> cases = {
      // The core set brings the default sets of its parts, under their short plugin names.
      {{"core:default"}, {"plugin:a|x", "plugin:a|y", "plugin:b|z"}, {}, 0, 0},
      {{"core:a:allow-y"}, {"plugin:a|y"}, {}, 0, 0},
      // A scope permission adds to the plugin's global scope and allows no command.
      {{"p:allow-web"}, {}, {}, 1, 1},
      // A set inside a set; a deny permission fills the denied table.
      {{"p:all"}, {"plugin:p|go"}, {"plugin:p|stop"}, 1, 1},
      // Granting the same thing twice gives one grant and no repeated scope entries.
      {{"p:default", "p:allow-go", "p:allow-web", "p:all"}, {"plugin:p|go"}, {"plugin:p|stop"}, 1, 1},
  };
  for (const auto& c : cases) {
    auto cap = resolve_capability(world, capability_of(c.permissions));
    ASSERT_TRUE(cap.ok()) << c.permissions.front() << ": " << cap.error().message;
    std::set<std::string> allowed, denied;
    for (const auto& [k, grants] : cap->allowed_commands) {
      allowed.insert(k);
      EXPECT_EQ(grants.size(), 1u) << k;
    }
    for (const auto& [k, _] : cap->denied_commands) denied.insert(k);
    EXPECT_EQ(allowed, c.allowed) << c.permissions.front();
    EXPECT_EQ(denied, c.denied) << c.permissions.front();
    const auto scope = cap->global_scopes.find("p");
    // A plugin with no global scope entry counts as zero for both lists.
    EXPECT_EQ(scope == cap->global_scopes.end() ? 0 : scope->second.allow.size(), c.scope_allow);
    EXPECT_EQ(scope == cap->global_scopes.end() ? 0 : scope->second.deny.size(), c.scope_deny);
  }
}

// p:default is granted first, so the failure must come from the second name. Messages are matched
// only by prefix, so detail after the shown text may vary.
TEST(ResolveCapability, NameThatResolvesToNothingFailsNamingIt) {
  const auto world = manifests_of(kWorld);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"p:allow-og",
       "permission 'p:allow-og' (in the capability) resolves to nothing: the manifest has no permission "
       "or set 'allow-og'"},
      {"q:default", "permission 'q:default' (in the capability) resolves to nothing: there is no manifest 'q'"},
      {"core:b:allow-x", "permission 'core:b:allow-x' (in the capability) resolves to nothing"},
      {"allow-go", "permission 'allow-go' (in the capability) names no manifest"},
      {"p:", "permission 'p:' (in the capability) names no manifest"},
  };
  for (const auto& [name, message] : cases) {
    auto cap = resolve_capability(world, capability_of({"p:default", name}));
    ASSERT_FALSE(cap.ok()) << name;
    EXPECT_TRUE(cap.error().message.starts_with(message)) << cap.error().message;
  }
}

// check_manifest_sets checks every set without any capability. A bad reference is reported with
// its set as origin (m:default). The cycle a to b to a is reported as the first set including
// itself, and the complete kWorld passes.
TEST(ResolveCapability, BrokenSetsAreFound) {
  struct Case {
    std::string manifest, message;
  };
  const std::vector<Case> cases = {
      {R"({"sets": {"default": {"permissions": ["allow-gone"]}}})",
       "permission 'm:allow-gone' (in m:default) resolves to nothing"},
      {R"({"sets": {"default": {"permissions": ["other:default"]}}})",
       "permission 'other:default' (in m:default) resolves to nothing: there is no manifest 'other'"},
      {R"({"sets": {"a": {"permissions": ["b"]}, "b": {"permissions": ["a"]}}})",
       "permission set 'm:a' includes itself"},
  };
  for (const auto& c : cases) {
    const auto world = manifests_of({{"m", c.manifest}});
    const auto status = check_manifest_sets(world);
    ASSERT_FALSE(status.ok()) << c.manifest;
    EXPECT_TRUE(status.error().message.starts_with(c.message)) << status.error().message;
  }
  EXPECT_TRUE(check_manifest_sets(manifests_of(kWorld)).ok());
}

TEST(ResolveCapability, CapabilityDocumentRules) {
  const auto world = manifests_of(kWorld);
  // local set to false produces grants whose context is Remote.
  auto remote = resolve_capability(world, CapabilityDocument{{"main"}, false, {"p:allow-go"}});
  ASSERT_TRUE(remote.ok());
  EXPECT_EQ(remote->allowed_commands.at("plugin:p|go").front().context, ExecutionContext::Remote);
  // An empty window list and a window pattern with a bracket class are both refused.
  EXPECT_FALSE(resolve_capability(world, CapabilityDocument{{}, true, {"p:allow-go"}}).ok());
  EXPECT_FALSE(resolve_capability(world, CapabilityDocument{{"[x]"}, true, {"p:allow-go"}}).ok());
  // Refused documents: empty input, a non-object, a missing windows or permissions member, a
  // permission that is not text, and a local flag that is not a boolean.
  for (const char* bad :
       {"", "[]", R"({"permissions": []})", R"({"windows": ["main"]})", R"({"windows": ["main"], "permissions": [1]})",
        R"({"windows": ["main"], "permissions": [], "local": "yes"})"})
    EXPECT_FALSE(parse_capability(bad).ok()) << bad;
  auto good = parse_capability(R"({"windows": ["main"], "permissions": ["p:default"]})");
  ASSERT_TRUE(good.ok());
  // local defaults to true when the member is absent.
  EXPECT_TRUE(good->local);
}

// Repeated keys are refused at any depth, as are unknown members. Every error message starts by
// naming the manifest.
TEST(PermissionManifestReading, RefusesMalformedManifests) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"not JSON", "{"},
      {"a repeated permission", R"({"permissions": {"allow-a": {}, "allow-a": {}}})"},
      {"a repeated key deeper", R"({"permissions": {"allow-a": {"commands": {"allow": ["a"], "allow": ["b"]}}}})"},
      {"commands not an object", R"({"permissions": {"allow-a": {"commands": ["a"]}}})"},
      {"a command that is not a text", R"({"permissions": {"allow-a": {"commands": {"allow": [1]}}}})"},
      {"an unknown member", R"({"permissions": {"allow-a": {"command": {"allow": ["a"]}}}})"},
      {"a scope field that is not a text", R"({"permissions": {"s": {"scope": {"allow": [{"url": 1}]}}}})"},
      {"an empty scope entry", R"({"permissions": {"s": {"scope": {"allow": [{}]}}}})"},
      {"a set member that is not a text", R"({"sets": {"default": {"permissions": [true]}}})"},
      {"a name both permission and set", R"({"permissions": {"a": {}}, "sets": {"a": {"permissions": []}}})"},
  };
  for (const auto& [what, json] : cases) {
    auto m = parse_manifest("m", json);
    ASSERT_FALSE(m.ok()) << what;
    EXPECT_TRUE(m.error().message.starts_with("permission manifest 'm'")) << m.error().message;
  }
}

// A pattern matches the whole label, case-sensitively. * spans any run and ? exactly one
// character, so man fails ma*n? for lack of a character after n. Empty patterns and bracket
// classes do not compile.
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
