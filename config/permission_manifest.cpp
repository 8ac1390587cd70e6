/*
 * Turns each compiled-in manifest's JSON text into a PermissionManifest and collects them in a
 * ManifestMap, in the order kManifestSources lists them. parse_manifest reads the document through
 * parse_json_document, so a key repeated within one object fails the whole manifest. It then hands
 * each permission to read_permission and each set to read_set, and both use string_list and
 * scope_list for their lists. Every error carries a "where" prefix that grows as the reader
 * descends, first naming the manifest, then the permission or set. The first error stops loading,
 * so load_manifests never returns a partial map.
 */
#include "config/permission_manifest.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "config/json_document.hpp"
#include "config/permission_sources.hpp"

namespace brevino::config {

using nlohmann::json;

// Linear search in carrying order: if two entries share a name, the first one wins, and an unknown
// name gives nullptr.
const PermissionManifest* ManifestMap::find(std::string_view name) const {
  for (const auto& [key, manifest] : entries)
    if (key == name) return &manifest;
  return nullptr;
}

// Example: prefix "allow" and command "open_url" give "allow-open-url". Only '_' is rewritten;
// every other character is copied unchanged.
std::string command_permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id += '-';
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

namespace {

// A missing key is an empty list, not an error. A present key must be an array, and the first
// non-string item fails the whole list.
Result<std::vector<std::string>> string_list(const json& parent, const char* key, const std::string& where) {
  std::vector<std::string> out;
  const auto it = parent.find(key);
  if (it == parent.end()) return out;
  if (!it->is_array()) return make_error(where + ": \"" + key + "\" must be a list");
  for (const auto& item : *it) {
    if (!item.is_string()) return make_error(where + ": \"" + key + "\" must hold texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::vector<ScopeEntry>> scope_list(const json& parent, const char* key, const std::string& where) {
  std::vector<ScopeEntry> out;
  const auto it = parent.find(key);
  if (it == parent.end()) return out;
  if (!it->is_array()) return make_error(where + ": scope \"" + key + "\" must be a list");
  for (const auto& item : *it) {
    if (!item.is_object() || item.empty()) return make_error(where + ": a scope entry must be a non-empty object");
    ScopeEntry entry;
    for (const auto& [field, value] : item.items()) {
      if (!value.is_string()) return make_error(where + ": scope field \"" + field + "\" must be a text");
      entry.fields.emplace(field, value.get<std::string>());
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Result<Permission> read_permission(const std::string& id, const json& value, const std::string& where) {
  if (!value.is_object()) return make_error(where + ": must be an object");
  // Any member other than "commands" and "scope" is refused rather than ignored, so a misspelt
  // member cannot silently grant nothing.
  for (const auto& [key, _] : value.items())
    if (key != "commands" && key != "scope") return make_error(where + ": unknown member \"" + key + "\"");
  // scope stays nullopt when the permission has no "scope" member, which is not the same as a
  // present scope whose lists are empty.
  Permission p{id, {}, {}, std::nullopt};
  if (const auto c = value.find("commands"); c != value.end()) {
    if (!c->is_object()) return make_error(where + ": \"commands\" must be an object");
    auto allow = string_list(*c, "allow", where);
    if (!allow) return allow.error();
    auto deny = string_list(*c, "deny", where);
    if (!deny) return deny.error();
    p.allow_commands = std::move(allow).value();
    p.deny_commands = std::move(deny).value();
  }
  if (const auto s = value.find("scope"); s != value.end()) {
    if (!s->is_object()) return make_error(where + ": \"scope\" must be an object");
    auto allow = scope_list(*s, "allow", where);
    if (!allow) return allow.error();
    auto deny = scope_list(*s, "deny", where);
    if (!deny) return deny.error();
    // Set whenever "scope" is present, so "scope": {} yields a Scope with empty allow and deny
    // lists.
    p.scope = Scope{std::move(allow).value(), std::move(deny).value()};
  }
  return p;
}

// Unlike read_permission, this does not refuse unknown members. A missing description stays empty
// text, and a missing "permissions" list gives a set with no members.
Result<PermissionSet> read_set(const std::string& id, const json& value, const std::string& where) {
  if (!value.is_object()) return make_error(where + ": must be an object");
  PermissionSet set{id, "", {}};
  if (const auto d = value.find("description"); d != value.end()) {
    if (!d->is_string()) return make_error(where + ": \"description\" must be a text");
    set.description = d->get<std::string>();
  }
  auto members = string_list(value, "permissions", where);
  if (!members) return members.error();
  set.permissions = std::move(members).value();
  return set;
}

}  // namespace

Result<PermissionManifest> parse_manifest(std::string_view name, std::string_view text) {
  const std::string where = "permission manifest '" + std::string(name) + "'";
  auto doc = parse_json_document(text);
  // The reader's message, such as the repeated-key one, gets the manifest's name in front.
  if (!doc) return make_error(where + ": " + doc.error().message);
  const json& root = *doc;
  if (!root.is_object()) return make_error(where + ": must be an object");
  PermissionManifest m;
  if (const auto perms = root.find("permissions"); perms != root.end()) {
    if (!perms->is_object()) return make_error(where + ": \"permissions\" must be an object");
    for (const auto& [id, value] : perms->items()) {
      auto p = read_permission(id, value, where + " permission '" + id + "'");
      if (!p) return p.error();
      m.permissions.emplace(id, std::move(p).value());
    }
  }
  if (const auto sets = root.find("sets"); sets != root.end()) {
    if (!sets->is_object()) return make_error(where + ": \"sets\" must be an object");
    for (const auto& [id, value] : sets->items()) {
      // All permissions are read before any set, so this clash is caught whichever of the two
      // objects comes first in the text.
      if (m.permissions.count(id)) return make_error(where + ": '" + id + "' is both a permission and a set");
      auto s = read_set(id, value, where + " set '" + id + "'");
      if (!s) return s.error();
      // The set named "default" goes to default_set and not into sets, so sets never holds the key
      // "default".
      if (id == "default")
        m.default_set = std::move(s).value();
      else
        m.sets.emplace(id, std::move(s).value());
    }
  }
  return m;
}

// Parses every source in turn; the error of the first failing manifest is returned in place of the
// map.
Result<ManifestMap> load_manifests() {
  ManifestMap map;
  for (const auto& source : kManifestSources) {
    auto m = parse_manifest(source.name, source.json);
    if (!m) return m.error();
    map.entries.emplace_back(std::string(source.name), std::move(m).value());
  }
  return map;
}

}  // namespace brevino::config
