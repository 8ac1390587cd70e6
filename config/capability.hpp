// The resolved capability (allowed plugin commands for the window `main`) and the global
// scopes, computed from the plugins' permission manifests.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_manifest.hpp"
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

// The shell's permission authority: manifests, the resolved capability and scopes,
// and the fact that the application itself has no permission manifest.
struct PermissionAuthority {
  ManifestMap manifests;
  ResolvedCapability capability;
  bool app_has_manifest = false;
};

// The label of the one window that the capability grants commands to.
inline constexpr std::string_view kMainWindowLabel = "main";

// A capability as written: the windows it is for, whether it is for local pages, and the
// permissions it grants, each "<manifest>:<identifier>" (a permission or a set).
struct CapabilityDocument {
  std::vector<std::string> windows;
  bool local = true;
  std::vector<std::string> permissions;
};
Result<CapabilityDocument> parse_capability(std::string_view json);

// Resolves a capability against the manifests: every command its permissions allow gets one
// grant for its windows, denied commands go to the denied table, permission scopes become
// the plugin's global scope. A name that resolves to nothing is an error naming it.
Result<ResolvedCapability> resolve_capability(const ManifestMap& manifests, const CapabilityDocument& capability);

// Every set of every manifest resolves (a member naming nothing is an error).
Status check_manifest_sets(const ManifestMap& manifests);

// The compiled-in manifests and the window `main`'s capability, resolved.
Result<PermissionAuthority> build_permission_authority();
Result<ResolvedCapability> build_resolved_capability();

// The scope the opener's default URLs grant.
Scope opener_global_scope();

}  // namespace brevino::config
