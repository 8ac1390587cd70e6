/*
 * Routes each IPC request by its ACL decision. A refusal is answered at once, an application
 * command goes to the application handler, and a granted plugin command goes to the handler stored
 * under its plugin name. A handler that returns false without answering leaves the dispatcher to
 * reject the request as not found.
 */
#include "shell/ipc/dispatcher.hpp"

#include "shell/ipc/acl.hpp"

namespace brevino::shell {

void Dispatcher::dispatch(IpcRequest request, Responder::Sink sink) {
  Responder responder(std::move(sink), poster_);
  const auto decision = check_command(authority_, request.command, request.window_label, request.local);
  switch (decision.kind) {
    case AclDecision::Kind::Refused: responder.reject(decision.message); return;
    case AclDecision::Kind::AppCommand: {
      // Copied before request is moved into the Invocation, so the not-found message can still
      // name the command.
      const std::string name = request.command;
      if (!app_handler_) {
        responder.reject(command_not_found(name));
        return;
      }
      Invocation inv(std::move(request), responder, app_);
      if (!app_handler_(inv) && !responder.answered()) responder.reject(command_not_found(name));
      return;
    }
    case AclDecision::Kind::Allowed: {
      const auto plugin = plugins_.find(decision.plugin);
      if (plugin == plugins_.end() || !plugin->second) {
        responder.reject(plugin == plugins_.end() ? "Plugin " + decision.plugin + " not found"
                                                  : command_not_found(request.command));
        return;
      }
      const std::string key = request.command;
      Invocation inv(std::move(request), responder, app_, decision.command, decision.global_scope);
      if (!plugin->second(inv) && !responder.answered()) responder.reject(command_not_found(key));
      return;
    }
  }
}

}  // namespace brevino::shell
