// Permission manifests: what a capability can grant, per plugin, as the plugins publish it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/result.hpp"

namespace brevino::config {

struct ScopeEntry {
  std::map<std::string, std::string> fields;  // e.g. {"url": "https://*"}
  bool operator==(const ScopeEntry&) const = default;
};

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

struct Permission {
  std::string identifier;  // the same text as its key in the manifest
  std::vector<std::string> allow_commands, deny_commands;
  std::optional<Scope> scope;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers of the same manifest, or "<manifest>:<set>" of another one.
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;       // the set named "default"
  std::map<std::string, Permission> permissions;  // ascending key order
  std::map<std::string, PermissionSet> sets;      // every set but "default"
};

// The manifests keyed by plugin name, in the order they are carried (not sorted).
struct ManifestMap {
  std::vector<std::pair<std::string, PermissionManifest>> entries;
  const PermissionManifest* find(std::string_view name) const;
};

// "allow-" or "deny-" and the command name with every "_" written as "-".
std::string command_permission_id(std::string_view prefix, std::string_view command);

// Reads one manifest's JSON: {"permissions": {id: {"commands": {"allow", "deny"}, "scope":
// {"allow", "deny"}}}, "sets": {id: {"description", "permissions"}}}. A repeated key is refused.
Result<PermissionManifest> parse_manifest(std::string_view name, std::string_view json);

// The compiled-in manifests, in carrying order.
Result<ManifestMap> load_manifests();

}  // namespace brevino::config
