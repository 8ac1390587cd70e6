/*
 * Turns the permission manifests and the main capability document into a resolved capability: keys
 * for allowed and denied commands, and global scopes per plugin, each tied to one grant of window
 * globs plus a local or remote context. Resolver expands each "<manifest>:<id>" reference
 * recursively into either a permission, which it applies, or a set, whose members it expands in
 * turn. done_ remembers finished references and open_ catches cycles. build_permission_authority
 * loads the manifests, checks every set in every manifest, then parses and resolves the
 * capability. opener_global_scope rebuilds all of this on each call.
 */
#include "config/capability.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "config/json_document.hpp"
#include "config/permission_sources.hpp"

namespace brevino::config {

namespace {

// Matches with single-star backtracking: '?' takes one character and '*' any run. After a
// mismatch, the last star takes one more character and matching restarts after it. "main*" against
// "main-2" matches "main", records the star, then advances mark until the text ends.
bool glob_match(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  if (pattern.empty()) return make_error("invalid glob pattern: empty");
  for (char c : pattern) {
    // The matcher knows only '*' and '?', so these characters, which it would otherwise compare
    // literally, are refused when the pattern is compiled.
    if (c == '[' || c == ']' || c == '{' || c == '}' || c == '\\')
      return make_error("invalid glob pattern: unsupported character in '" + std::string(pattern) + "'");
  }
  return GlobPattern(std::string(pattern));
}

bool GlobPattern::matches(std::string_view text) const { return glob_match(pattern_, text); }

namespace {

// "core:window:allow-x" -> ("core:window", "allow-x"): manifest names hold ":" themselves.
std::optional<std::pair<std::string_view, std::string_view>> split_reference(std::string_view name) {
  const auto colon = name.rfind(':');
  // A leading or trailing colon is refused, so ":x" and "core:" name no manifest.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
  return std::pair{name.substr(0, colon), name.substr(colon + 1)};
}

// The shell's own plugins go by their short names in command keys.
std::string_view plugin_of(std::string_view manifest) {
  constexpr std::string_view kCore = "core:";
  // "core:window" becomes "window"; other manifest names pass through unchanged.
  return manifest.starts_with(kCore) ? manifest.substr(kCore.size()) : manifest;
}

void append_new(std::vector<ScopeEntry>& to, const std::vector<ScopeEntry>& from) {
  // Keeps the first occurrence of each entry in order, so a scope reached through several
  // permissions is listed once.
  for (const auto& e : from)
    if (std::find(to.begin(), to.end(), e) == to.end()) to.push_back(e);
}

class Resolver {
 public:
  Resolver(const ManifestMap& manifests, Grant grant) : manifests_(manifests), grant_(std::move(grant)) {}

  Status add(std::string_view reference, std::string_view wanted_by) {
    const auto parts = split_reference(reference);
    if (!parts)
      return make_error("permission '" + std::string(reference) + "' (in " + std::string(wanted_by) +
                        ") names no manifest: write it as <manifest>:<identifier>");
    return add(parts->first, parts->second, wanted_by);
  }

  Status add(std::string_view manifest_name, std::string_view id, std::string_view wanted_by) {
    const std::string qualified = std::string(manifest_name) + ":" + std::string(id);
    // This check comes before the open_ test, so a reference reached twice through different sets
    // resolves once and is not taken for a cycle.
    if (done_.count(qualified)) return ok_status();
    // Insertion fails only while the same reference is still being expanded higher up the
    // recursion: if set a includes b and b includes a, the second visit to a fails here.
    if (!open_.insert(qualified).second) return make_error("permission set '" + qualified + "' includes itself");
    const PermissionManifest* m = manifests_.find(manifest_name);
    const auto fail = [&](const std::string& why) {
      return make_error("permission '" + qualified + "' (in " + std::string(wanted_by) +
                        ") resolves to nothing: " + why);
    };
    if (!m) return fail("there is no manifest '" + std::string(manifest_name) + "'");
    Status status = ok_status();
    // "default" always means the manifest's default set and is tried before permissions, which in
    // turn are tried before named sets.
    if (id == "default") {
      if (!m->default_set) return fail("the manifest has no set 'default'");
      status = add_set(manifest_name, *m->default_set, qualified);
    } else if (const auto p = m->permissions.find(std::string(id)); p != m->permissions.end()) {
      apply(plugin_of(manifest_name), p->second);
    } else if (const auto s = m->sets.find(std::string(id)); s != m->sets.end()) {
      status = add_set(manifest_name, s->second, qualified);
    } else {
      return fail("the manifest has no permission or set '" + std::string(id) + "'");
    }
    // On failure the reference stays in open_, but callers stop at the first error and do not
    // reuse this resolver.
    if (!status) return status;
    open_.erase(qualified);
    done_.insert(qualified);
    return ok_status();
  }

  // Rvalue-qualified, so taking the result consumes the resolver.
  ResolvedCapability take() && { return std::move(cap_); }

 private:
  Status add_set(std::string_view manifest_name, const PermissionSet& set, const std::string& qualified) {
    for (const auto& member : set.permissions) {
      // A member of another manifest is written "<manifest>:<set>"; a plain one is local.
      const Status s =
          member.find(':') == std::string::npos ? add(manifest_name, member, qualified) : add(member, qualified);
      if (!s) return s;
    }
    return ok_status();
  }

  void apply(std::string_view plugin, const Permission& p) {
    const auto key = [&](const std::string& command) { return "plugin:" + std::string(plugin) + "|" + command; };
    // try_emplace keeps the first entry for each key; every key in one resolver carries the same
    // single grant. A key looks like "plugin:window|set-title".
    for (const auto& c : p.allow_commands) cap_.allowed_commands.try_emplace(key(c), std::vector<Grant>{grant_});
    for (const auto& c : p.deny_commands) cap_.denied_commands.try_emplace(key(c), std::vector<Grant>{grant_});
    // Only a non-empty scope creates an entry, so a missing plugin key in global_scopes means that
    // plugin has no scope.
    if (p.scope && (!p.scope->allow.empty() || !p.scope->deny.empty())) {
      Scope& global = cap_.global_scopes[std::string(plugin)];
      append_new(global.allow, p.scope->allow);
      append_new(global.deny, p.scope->deny);
    }
  }

  const ManifestMap& manifests_;
  Grant grant_;
  ResolvedCapability cap_;
  std::set<std::string> open_, done_;
};

}  // namespace

Result<CapabilityDocument> parse_capability(std::string_view text) {
  const std::string where = "capability";
  auto doc = parse_json_document(text);
  if (!doc) return make_error(where + ": " + doc.error().message);
  const nlohmann::json& root = *doc;
  if (!root.is_object()) return make_error(where + ": must be an object");
  CapabilityDocument cap;
  // Both fields are required and must be lists of strings; either missing, or holding one
  // non-string item, fails the whole document.
  for (const auto& [field, list] : {std::pair{"windows", &cap.windows}, std::pair{"permissions", &cap.permissions}}) {
    const auto it = root.find(field);
    if (it == root.end() || !it->is_array()) return make_error(where + ": \"" + field + "\" must be a list");
    for (const auto& item : *it) {
      if (!item.is_string()) return make_error(where + ": \"" + field + "\" must hold texts");
      list->push_back(item.get<std::string>());
    }
  }
  // "local" is optional; when it is present it must be a boolean.
  if (const auto local = root.find("local"); local != root.end()) {
    if (!local->is_boolean()) return make_error(where + ": \"local\" must be true or false");
    cap.local = local->get<bool>();
  }
  return cap;
}

Result<ResolvedCapability> resolve_capability(const ManifestMap& manifests, const CapabilityDocument& capability) {
  Grant grant;
  grant.context = capability.local ? ExecutionContext::Local : ExecutionContext::Remote;
  for (const auto& w : capability.windows) {
    auto pattern = GlobPattern::compile(w);
    if (!pattern) return make_error("capability window: " + pattern.error().message);
    grant.windows.push_back(std::move(pattern).value());
  }
  // A capability must name at least one window pattern, since otherwise its grant would apply to
  // no window.
  if (grant.windows.empty()) return make_error("capability: it names no window");
  Resolver resolver(manifests, std::move(grant));
  for (const auto& name : capability.permissions) {
    const Status s = resolver.add(name, "the capability");
    if (!s) return s.error();
  }
  return std::move(resolver).take();
}

Status check_manifest_sets(const ManifestMap& manifests) {
  for (const auto& [name, manifest] : manifests.entries) {
    // Resolving each set on its own reports the first member that names nothing.
    Resolver resolver(manifests, Grant{});
    if (manifest.default_set) {
      const Status s = resolver.add(name, "default", "manifest '" + name + "'");
      if (!s) return s;
    }
    for (const auto& [id, _] : manifest.sets) {
      const Status s = resolver.add(name, id, "manifest '" + name + "'");
      if (!s) return s;
    }
  }
  return ok_status();
}

Result<PermissionAuthority> build_permission_authority() {
  auto manifests = load_manifests();
  if (!manifests) return manifests.error();
  // Every set in every manifest is checked, including sets the capability never uses, so a broken
  // manifest fails at start.
  if (const Status s = check_manifest_sets(*manifests); !s) return s.error();
  auto doc = parse_capability(kMainCapabilitySource);
  if (!doc) return doc.error();
  auto cap = resolve_capability(*manifests, *doc);
  if (!cap) return cap.error();
  PermissionAuthority authority;
  authority.manifests = std::move(manifests).value();
  authority.capability = std::move(cap).value();
  // The application carries no permission manifest of its own, so `quit` is not checked.
  authority.app_has_manifest = false;
  return authority;
}

Result<ResolvedCapability> build_resolved_capability() {
  auto authority = build_permission_authority();
  if (!authority) return authority.error();
  // Only the capability is kept; the loaded manifests are dropped.
  return std::move(authority->capability);
}

Scope opener_global_scope() {
  // Each call rebuilds the whole authority; a build error and a missing "opener" entry both yield
  // an empty Scope.
  auto cap = build_resolved_capability();
  if (!cap) return Scope{};
  const auto it = cap->global_scopes.find("opener");
  return it == cap->global_scopes.end() ? Scope{} : it->second;
}

}  // namespace brevino::config
