#include "app/quit.hpp"

namespace brevino::app {

bool quit(shell::Invocation& invocation) {
  if (invocation.command() != "quit") return false;
  shell::AppHandle* app = invocation.app();
  if (!app) {
    invocation.reject("the application handle is not available");
    return true;
  }
  app->exit(0);
  invocation.resolve(nullptr);
  return true;
}

bool quit_handler_shim(shell::Invocation& invocation) { return quit(invocation); }

}  // namespace brevino::app
