// The application command `quit`, installed as the application invoke handler.
#pragma once

#include "shell/plugin.hpp"

namespace brevino::app {

// Handles exactly "quit" (four bytes, case-sensitive): asks the shell to exit with
// status 0 and answers null. Any other name: not handled (the shell answers
// "Command <name> not found"). Without an application handle: answers an error.
bool quit(shell::Invocation& invocation);

// The call slot the builder gets: forwards every application command to `quit`.
bool quit_handler_shim(shell::Invocation& invocation);

}  // namespace brevino::app
