/*
 * Checks how shell::check_command rules on an IPC command key for a window label and a flag saying
 * whether the calling page is the app's own local page. It rules against the capability the build
 * resolves. Keys of the form plugin:NAME|COMMAND must match a grant exactly, and an allowed key
 * yields the split plugin and command names plus that plugin's global scope where one exists. Any
 * other key is an application command that needs only a local page. A refusal carries a fixed
 * message naming the key, and a deny entry overrides an allow.
 */
#include <gtest/gtest.h>

#include "config/capability.hpp"
#include "granted_commands.hpp"
#include "shell/ipc/acl.hpp"

using namespace brevino;
using shell::AclDecision;

namespace {
// Each test gets its own copy, so DeniedCommandWins can add a deny entry without affecting the
// other tests.
config::PermissionAuthority authority() {
  config::PermissionAuthority a;
  a.capability = std::move(config::build_resolved_capability()).value();
  return a;
}
}  // namespace

TEST(AclCheck, GrantedCommandIsAllowedWithPluginAndCommand) {
  const auto a = authority();
  const auto d = shell::check_command(a, "plugin:dialog|save", "main", true);
  EXPECT_EQ(d.kind, AclDecision::Kind::Allowed);
  EXPECT_EQ(d.plugin, "dialog");
  EXPECT_EQ(d.command, "save");
  // dialog has no global scope in the resolved capability, so the pointer stays null.
  EXPECT_EQ(d.global_scope, nullptr);
}

TEST(AclCheck, OpenerGetsItsGlobalScope) {
  const auto a = authority();
  const auto d = shell::check_command(a, "plugin:opener|open_url", "main", true);
  ASSERT_EQ(d.kind, AclDecision::Kind::Allowed);
  ASSERT_NE(d.global_scope, nullptr);
  // The opener scope holds four allow entries, the same four URL patterns that
  // ResolvedCapability.OpenerGlobalScope checks.
  EXPECT_EQ(d.global_scope->allow.size(), 4u);
}

TEST(AclCheck, EveryGrantedKeyAllowedForMain) {
  const auto a = authority();
  for (auto key : test_data::kGrantedCommandKeys)
    EXPECT_EQ(shell::check_command(a, key, "main", true).kind, AclDecision::Kind::Allowed) << key;
}

TEST(AclCheck, UngrantedCommandRefusedWithAclMessage) {
  const auto a = authority();
  const auto d = shell::check_command(a, "plugin:dialog|message", "main", true);
  EXPECT_EQ(d.kind, AclDecision::Kind::Refused);
  EXPECT_EQ(d.message, "Command plugin:dialog|message not allowed by ACL");
}

TEST(AclCheck, OtherWindowAndRemotePageRefused) {
  const auto a = authority();
  EXPECT_EQ(shell::check_command(a, "plugin:dialog|save", "other", true).kind, AclDecision::Kind::Refused);
  EXPECT_EQ(shell::check_command(a, "plugin:dialog|save", "main", false).kind, AclDecision::Kind::Refused);
  // An empty label matches no window pattern, so it is refused like any other unlisted window.
  EXPECT_EQ(shell::check_command(a, "plugin:dialog|save", "", true).kind, AclDecision::Kind::Refused);
}

TEST(AclCheck, MalformedPluginKeysRefused) {
  const auto a = authority();
  // Each key fails for its own reason: no bar, an empty plugin, an empty command, a second bar,
  // wrong case or a trailing space. Matching is exact, with no trimming or case folding.
  for (auto key : {"plugin:", "plugin:dialog", "plugin:|save", "plugin:dialog|", "plugin:dialog|save|x",
                   "plugin:DIALOG|save", "plugin:dialog|save "})
    EXPECT_EQ(shell::check_command(a, key, "main", true).kind, AclDecision::Kind::Refused) << key;
}

TEST(AclCheck, ApplicationCommandsNeedOurOwnPageButNoGrant) {
  const auto a = authority();
  // Anything that does not start with exactly plugin: counts as an application command, even
  // Plugin:dialog|save with a capital P.
  for (auto key : {"quit", "Quit", "quit ", "credentials_read", "anything", "plugin", "Plugin:dialog|save"}) {
    // The label nowhere is still accepted, because application commands skip the window check and
    // depend only on the local flag.
    const auto d = shell::check_command(a, key, "nowhere", true);
    EXPECT_EQ(d.kind, AclDecision::Kind::AppCommand) << key;
    EXPECT_EQ(d.command, key);
    const auto remote = shell::check_command(a, key, "main", false);
    EXPECT_EQ(remote.kind, AclDecision::Kind::Refused) << key;
    EXPECT_EQ(remote.message, "Command " + std::string(key) + " not allowed by ACL");
  }
}

TEST(AclCheck, DeniedCommandWins) {
  auto a = authority();
  config::Grant g;
  g.windows.push_back(*config::GlobPattern::compile("main"));
  // The key stays in the allowed table with its grant for main, yet the added deny grant still
  // refuses it, so deny takes priority.
  a.capability.denied_commands["plugin:dialog|save"].push_back(g);
  EXPECT_EQ(shell::check_command(a, "plugin:dialog|save", "main", true).kind, AclDecision::Kind::Refused);
}
