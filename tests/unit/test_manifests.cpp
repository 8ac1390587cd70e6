/*
 * Checks the permission manifests that load_manifests returns: their order, the count of
 * permissions per manifest, and the naming rule that turns a command into "allow-…" and "deny-…"
 * identifiers. The ads bridge's manifest is compared entry by entry with a list built from its
 * dispatcher's command names plus the two listener commands. The tests also pin which manifests
 * carry URL scopes and what each default set lists. Every test reads the same map, which
 * manifests() loads once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "config/capability.hpp"
#include "config/permission_manifest.hpp"
#include "plugins/placard/commands.hpp"

using namespace brevino::config;

namespace {

// A function-local static loads the map once and shares it among the tests, initialised on the
// first call. A failed load is reported as a test failure and leaves an empty map.
const ManifestMap& manifests() {
  static const ManifestMap map = [] {
    auto m = load_manifests();
    EXPECT_TRUE(m.ok()) << m.error().message;
    return m ? std::move(m).value() : ManifestMap{};
  }();
  return map;
}

// The ads bridge's commands in the order of its permission table: the 22 its dispatcher
// handles, then the shell's two listener commands for plugins.
const std::vector<std::string> kPlacardCommands = [] {
  // The order matters: PlacardIsExactlyItsTable requires the default set to list the allow
  // identifiers in exactly this order.
  std::vector<std::string> names(brevino::placard::kCommandNames.begin(), brevino::placard::kCommandNames.end());
  names.insert(names.end(), {"register_listener", "remove_listener"});
  return names;
}();

}  // namespace

TEST(PermissionIdentifier, EveryUnderscoreBecomesADash) {
  // Each underscore is mapped on its own and none is dropped or merged, so "a__b_" keeps both
  // dashes in the middle and the one at the end.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"allow", "get_tracking_authorization_status", "allow-get-tracking-authorization-status"},
      {"deny", "get_tracking_authorization_status", "deny-get-tracking-authorization-status"},
      {"allow", "initialize", "allow-initialize"},
      {"allow", "set_as_help_menu_for_nsapp", "allow-set-as-help-menu-for-nsapp"},
      {"deny", "a__b_", "deny-a--b-"},
  };
  for (const auto& [prefix, command, id] : cases) EXPECT_EQ(command_permission_id(prefix, command), id) << command;
}

TEST(PermissionManifests, FourteenInCarryingOrder) {
  std::vector<std::string> names;
  // Entries are read in the map's stored order: placard first, then core and its parts, then
  // dialog, fs and opener.
  for (const auto& [name, _] : manifests().entries) names.push_back(name);
  const std::vector<std::string> expected = {
      "placard",        "core",      "core:app",     "core:event",  "core:image", "core:menu", "core:path",
      "core:resources", "core:tray", "core:webview", "core:window", "dialog",     "fs",        "opener"};
  EXPECT_EQ(names, expected);
}

TEST(PermissionManifests, CountsPerManifest) {
  struct Row {
    const char* manifest;
    // allow, deny and other count identifiers by prefix over both permissions and sets.
    // default_members is the size of the separate default set.
    size_t allow, deny, other, default_members;
  };
  // Permissions and sets named "allow-…", "deny-…" and otherwise; the set "default" apart.
  const std::vector<Row> rows = {
      {"placard", 24, 24, 0, 24},     {"core", 0, 0, 0, 9},           {"core:app", 16, 16, 0, 8},
      {"core:event", 4, 4, 0, 4},     {"core:image", 5, 5, 0, 5},     {"core:menu", 22, 22, 0, 22},
      {"core:path", 8, 8, 0, 8},      {"core:resources", 1, 1, 0, 1}, {"core:tray", 12, 12, 0, 12},
      {"core:webview", 18, 18, 0, 4}, {"core:window", 79, 79, 0, 28}, {"dialog", 5, 5, 0, 3},
      {"fs", 177, 30, 84, 3},         {"opener", 4, 3, 0, 3},
  };
  size_t total = 0;
  for (const auto& row : rows) {
    const PermissionManifest* m = manifests().find(row.manifest);
    ASSERT_NE(m, nullptr) << row.manifest;
    size_t allow = 0, deny = 0, other = 0;
    auto count = [&](const std::string& id) {
      if (id.starts_with("allow-"))
        ++allow;
      else if (id.starts_with("deny-"))
        ++deny;
      else
        ++other;
    };
    // The default set lives in default_set and is not in sets. Otherwise "default" would be
    // counted under other, which most rows expect to be 0.
    for (const auto& [id, _] : m->permissions) count(id);
    for (const auto& [id, _] : m->sets) count(id);
    EXPECT_EQ(allow, row.allow) << row.manifest;
    EXPECT_EQ(deny, row.deny) << row.manifest;
    EXPECT_EQ(other, row.other) << row.manifest;
    ASSERT_TRUE(m->default_set.has_value()) << row.manifest;
    EXPECT_EQ(m->default_set->permissions.size(), row.default_members) << row.manifest;
    EXPECT_EQ(m->default_set->description, "") << row.manifest;
    total += allow + deny + other;
  }
  // Only the listed rows are summed: placard adds 48 (24+24) and fs adds 291 (177+30+84), for 686
  // in all.
  EXPECT_EQ(total, 686u);
}

TEST(PermissionManifests, PlacardIsExactlyItsTable) {
  const PermissionManifest* m = manifests().find("placard");
  ASSERT_NE(m, nullptr);
  // 48 is two identifiers for each of the 24 commands, 22 from the dispatcher plus the two
  // listener commands.
  EXPECT_EQ(m->permissions.size(), 48u);
  EXPECT_TRUE(m->sets.empty());
  std::vector<std::string> wanted_default;
  for (const auto& command : kPlacardCommands) {
    for (const bool allow : {true, false}) {
      const auto id = command_permission_id(allow ? "allow" : "deny", command);
      const auto it = m->permissions.find(id);
      ASSERT_NE(it, m->permissions.end()) << id;
      const Permission& p = it->second;
      EXPECT_EQ(p.identifier, id);
      // allow-X lists only X among its allowed commands and nothing denied; deny-X is the mirror
      // image.
      EXPECT_EQ(p.allow_commands, allow ? std::vector<std::string>{command} : std::vector<std::string>{}) << id;
      EXPECT_EQ(p.deny_commands, allow ? std::vector<std::string>{} : std::vector<std::string>{command}) << id;
      EXPECT_FALSE(p.scope.has_value()) << id;
    }
    wanted_default.push_back(command_permission_id("allow", command));
  }
  ASSERT_TRUE(m->default_set.has_value());
  EXPECT_EQ(m->default_set->identifier, "default");
  EXPECT_EQ(m->default_set->permissions, wanted_default);
  EXPECT_EQ(m->default_set->permissions.front(), "allow-initialize");
  EXPECT_EQ(m->default_set->permissions.back(), "allow-remove-listener");
}

// Every permission that names commands names one, with the identifier the rule builds,
// except the few the plugins publish otherwise.
TEST(PermissionManifests, CommandPermissionsFollowTheRule) {
  struct Exception {
    const char* manifest;
    const char* id;
    std::vector<std::string> allow, deny;
  };
  // These identifiers break the one-command rule. The dialog's ask and confirm permissions name
  // the message command, and the fs manifest's allow-write-file names three commands.
  const std::vector<Exception> exceptions = {
      {"dialog", "allow-ask", {"message"}, {}},
      {"dialog", "deny-ask", {}, {"message"}},
      {"dialog", "allow-confirm", {"message"}, {}},
      {"dialog", "deny-confirm", {}, {"message"}},
      {"fs", "allow-write-file", {"write_file", "open", "write"}, {}},
  };
  size_t exceptions_seen = 0;
  for (const auto& [name, m] : manifests().entries) {
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      const auto find_exception = [&](const std::string& which) {
        return std::find_if(exceptions.begin(), exceptions.end(),
                            [&](const Exception& e) { return e.manifest == name && e.id == which; });
      };
      const auto exception = find_exception(id);
      if (exception != exceptions.end()) {
        ++exceptions_seen;
        EXPECT_EQ(p.allow_commands, exception->allow) << name << ":" << id;
        EXPECT_EQ(p.deny_commands, exception->deny) << name << ":" << id;
        continue;
      }
      // Permissions that name no command, such as the opener's allow-default-urls, which carries
      // only a scope, are not held to the rule.
      if (p.allow_commands.empty() && p.deny_commands.empty()) continue;
      ASSERT_EQ(p.allow_commands.size() + p.deny_commands.size(), 1u) << name << ":" << id;
      const bool allow = !p.allow_commands.empty();
      const auto& command = allow ? p.allow_commands.front() : p.deny_commands.front();
      EXPECT_EQ(id, command_permission_id(allow ? "allow" : "deny", command)) << name;
      // Its twin exists and names the same command the other way.
      const auto twin = m.permissions.find(command_permission_id(allow ? "deny" : "allow", command));
      ASSERT_NE(twin, m.permissions.end()) << name << ":" << id;
      // A twin that is itself an exception was already checked against its own row, so the mirror
      // check is skipped.
      if (find_exception(twin->first) == exceptions.end()) {
        EXPECT_EQ(allow ? twin->second.deny_commands : twin->second.allow_commands, std::vector<std::string>{command});
      }
    }
  }
  // Each exception row must have been met, so a row for an identifier that no manifest holds fails
  // here.
  EXPECT_EQ(exceptions_seen, exceptions.size());
}

TEST(PermissionManifests, OnlyTheOpenerAndFsCarryScopes) {
  for (const auto& [name, m] : manifests().entries) {
    size_t scoped = 0;
    for (const auto& [id, p] : m.permissions) scoped += p.scope.has_value();
    // The fs manifest is left out: any number of its permissions may carry scopes.
    if (name == "opener") {
      EXPECT_EQ(scoped, 1u);
    } else if (name != "fs") {
      EXPECT_EQ(scoped, 0u) << name;
    }
  }
  const auto& urls = manifests().find("opener")->permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allow_commands.empty());
  ASSERT_TRUE(urls.scope.has_value());
  // allow-default-urls grants no command, only a scope with four allow entries.
  EXPECT_EQ(urls.scope->allow.size(), 4u);
}

TEST(PermissionManifests, DefaultSetsNameWhatTheyShould) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"core",
       {"core:app:default", "core:event:default", "core:image:default", "core:menu:default", "core:path:default",
        "core:resources:default", "core:tray:default", "core:webview:default", "core:window:default"}},
      {"dialog", {"allow-message", "allow-save", "allow-open"}},
      {"fs", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
  };
  for (const auto& [name, members] : cases)
    EXPECT_EQ(manifests().find(name)->default_set->permissions, members) << name;
  EXPECT_TRUE(check_manifest_sets(manifests()).ok());
}
