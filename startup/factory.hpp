// The application factory: everything `run` assembles, shared with the page driver and
// the benchmark harness so that they start the application exactly as the product does.
#pragma once

#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "config/result.hpp"
#include "shell/core/builder.hpp"

namespace brevino::app {

// The web view's environment (web_view_environment.hpp), set in this process's own; each
// change is remembered, so that launched programs get the user's values back
// (shell/plugins/launch_environment.hpp). Error: "failed to set environment variable ...".
Status prepare_environment();

// The builder with the plugins dialog, fs, opener, placard and the application's
// invoke handler: `quit`, then the credential commands.
Result<shell::Builder> assemble_builder();

// The context built on its own 8 MiB thread from the embedded asset table.
config::ContextThreadOutcome build_context();

// The fatal start-up report ("brevino: fatal error on thread 'main' at <file>:<line>:
// <message>") on standard error, then exit status 101.
[[noreturn]] void fatal(const std::string& message, const char* file, int line);
[[noreturn]] void context_failed(const std::string& message);  // exits at once, no unwinding

}  // namespace brevino::app
