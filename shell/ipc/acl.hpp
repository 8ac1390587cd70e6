// The check of every IPC request against the resolved capability.
#pragma once

#include <string>
#include <string_view>

#include "config/capability.hpp"

namespace brevino::shell {

struct AclDecision {
  enum class Kind {
    AppCommand,  // not "plugin:", from one of our own pages: to the application invoke handler
    Allowed,     // a granted plugin command
    Refused,     // refused: "Command <key> not allowed by ACL"
  } kind;
  std::string plugin;                           // plugin name of a plugin command
  std::string command;                          // command name within the plugin
  const config::Scope* global_scope = nullptr;  // the plugin's global scope, if any
  std::string message;                          // the refusal text
};

// `key` is the command name as sent; `window` the calling window's label; `local`
// whether the calling page is served by the application itself.
AclDecision check_command(const config::PermissionAuthority& authority, std::string_view key, std::string_view window,
                          bool local);

std::string acl_refusal(std::string_view key);         // "Command <key> not allowed by ACL"
std::string command_not_found(std::string_view name);  // "Command <name> not found"

}  // namespace brevino::shell
