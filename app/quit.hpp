// The application command `quit`. The application's invoke handler (startup/factory.cpp)
// tries it first, then the credential commands.
#pragma once

#include "shell/core/plugin.hpp"

namespace brevino::app {

// Handles exactly "quit" (four bytes, case-sensitive): asks the shell to close with
// status 0, as closing the main window does (a take not saved yet is asked about first),
// and answers null. Any other name: not handled (the shell answers
// "Command <name> not found"). Without an application handle: answers an error.
bool quit(shell::Invocation& invocation);

// Forwards an application command to `quit` alone: the call slot of a harness that
// installs an invoke handler of its own (the benchmark's).
bool quit_handler_shim(shell::Invocation& invocation);

}  // namespace brevino::app
