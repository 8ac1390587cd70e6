// The resolved capability (allowed plugin commands for the window `main`), the global
// scopes and the plugins' permission manifests.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/result.hpp"

namespace brevino::config {

enum class ExecutionContext { Local, Remote };

// A compiled glob pattern ("*" any run of characters, "?" any one character).
class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view text) const;
  const std::string& text() const { return pattern_; }

 private:
  explicit GlobPattern(std::string p) : pattern_(std::move(p)) {}
  std::string pattern_;
};

struct ScopeEntry {
  std::map<std::string, std::string> fields;  // e.g. {"url": "https://*"}
  bool operator==(const ScopeEntry&) const = default;
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

struct Grant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<Scope> scope;  // a command scope: none in this program
};

struct ResolvedCapability {
  std::map<std::string, std::vector<Grant>> allowed_commands;  // ascending key order
  std::map<std::string, std::vector<Grant>> denied_commands;   // empty
  std::map<std::string, Scope> command_scopes;                 // empty
  std::map<std::string, Scope> global_scopes;                  // plugin name -> scope
};

// One plugin's permission manifest.
struct PermissionManifest {
  struct Permission {
    std::string identifier;
    std::string description;
    std::vector<std::string> allow_commands, deny_commands;
  };
  struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
  };
  std::optional<std::string> default_set;
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// The shell's permission authority: manifests, the resolved capability and scopes,
// and the fact that the application itself has no permission manifest.
struct PermissionAuthority {
  std::map<std::string, PermissionManifest> manifests;  // none is carried: empty
  ResolvedCapability capability;
  bool app_has_manifest = false;
};

// The 124 allowed command keys, "plugin:<plugin>|<command>", in ascending order.
extern const std::array<std::string_view, 124> kAllowedCommandKeys;

// The label of the one window that the capability grants commands to.
inline constexpr std::string_view kMainWindowLabel = "main";

Result<ResolvedCapability> build_resolved_capability();
Scope opener_global_scope();

}  // namespace brevino::config
