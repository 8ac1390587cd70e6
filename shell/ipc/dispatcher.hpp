// The IPC dispatch: application commands to the application invoke handler, plugin
// commands through the capability check to their plugin. Runs on the main thread.
#pragma once

#include <map>
#include <string>

#include "config/capability.hpp"
#include "shell/core/plugin.hpp"

namespace brevino::shell {

class Dispatcher {
 public:
  Dispatcher(const config::PermissionAuthority& authority, AppHandle* app, MainThreadPoster poster)
      : authority_(authority), app_(app), poster_(std::move(poster)) {}

  void set_app_handler(InvokeHandler handler) { app_handler_ = std::move(handler); }
  void add_plugin_handler(const std::string& name, InvokeHandler handler) { plugins_[name] = std::move(handler); }

  // Answers through `sink` (always exactly once; on the main thread).
  void dispatch(IpcRequest request, Responder::Sink sink);

 private:
  const config::PermissionAuthority& authority_;
  AppHandle* app_;
  MainThreadPoster poster_;
  InvokeHandler app_handler_;
  std::map<std::string, InvokeHandler, std::less<>> plugins_;
};

}  // namespace brevino::shell
