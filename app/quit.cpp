#include "app/quit.hpp"

namespace brevino::app {

bool quit(shell::Invocation& invocation) {
  if (invocation.command() != "quit") return false;
  shell::AppHandle* app = invocation.app();
  if (!app) {
    invocation.reject("the application handle is not available");
    return true;
  }
  app->close(0);  // as the window's close button: a take not saved yet is asked about
  invocation.resolve(nullptr);
  return true;
}

bool quit_handler_shim(shell::Invocation& invocation) { return quit(invocation); }

}  // namespace brevino::app
