#include "shell/ipc/acl.hpp"

namespace brevino::shell {

std::string acl_refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }
std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

namespace {

bool grant_matches(const config::Grant& g, std::string_view window, bool local) {
  if ((g.context == config::ExecutionContext::Local) != local) return false;
  bool window_ok = false;
  for (const auto& p : g.windows) window_ok = window_ok || p.matches(window);
  // No webview patterns in this program; a grant with some would need one to match the
  // calling web view, whose label equals the window's here.
  if (!g.webviews.empty()) {
    bool webview_ok = false;
    for (const auto& p : g.webviews) webview_ok = webview_ok || p.matches(window);
    return window_ok || webview_ok;
  }
  return window_ok;
}

}  // namespace

AclDecision check_command(const config::PermissionAuthority& authority, std::string_view key, std::string_view window,
                          bool local) {
  constexpr std::string_view kPrefix = "plugin:";
  AclDecision refused{AclDecision::Kind::Refused, "", "", nullptr, acl_refusal(key)};
  // The application has no capability to check its commands against, but they act on the
  // whole program (quitting, the keyring): only our own pages may send them.
  if (!key.starts_with(kPrefix))
    return local ? AclDecision{AclDecision::Kind::AppCommand, "", std::string(key), nullptr, ""} : refused;
  const auto rest = key.substr(kPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return refused;
  const std::string k(key);
  const auto& cap = authority.capability;
  if (const auto d = cap.denied_commands.find(k); d != cap.denied_commands.end()) {
    for (const auto& g : d->second)
      if (grant_matches(g, window, local)) return refused;
  }
  const auto a = cap.allowed_commands.find(k);
  if (a == cap.allowed_commands.end()) return refused;
  for (const auto& g : a->second) {
    if (!grant_matches(g, window, local)) continue;
    AclDecision ok{AclDecision::Kind::Allowed, std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1)),
                   nullptr, ""};
    if (const auto s = cap.global_scopes.find(ok.plugin); s != cap.global_scopes.end()) ok.global_scope = &s->second;
    return ok;
  }
  return refused;
}

}  // namespace brevino::shell
