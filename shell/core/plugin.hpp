// What handlers see: the invocation of one IPC command, the one-shot responder, the
// application handle, and the plugin record the builder takes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/app_context.hpp"
#include "config/capability.hpp"
#include "config/result.hpp"
#include "shell/core/managed_state.hpp"
#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell {

// Runs a function on the main (event-loop) thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

// Answers one request exactly once. Copyable and thread-safe: an answer given on a
// worker thread is delivered on the main thread. If every copy is dropped unanswered,
// the request is rejected with "command ended without an answer".
class Responder {
 public:
  using Sink = std::function<void(IpcReply)>;  // runs on the main thread
  Responder(Sink sink, MainThreadPoster poster);

  void resolve(Json value = nullptr) const { answer(IpcReply::success(std::move(value))); }
  void reject(Json error) const { answer(IpcReply::failure(std::move(error))); }
  void answer(IpcReply reply) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The handle of the running application that handlers may use.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Posts an exit request with `code` to the event loop.
  virtual void exit(int code) = 0;
  // Ends the application as closing its main window does: while a take is not saved
  // yet, the user is asked first. Without windows, the same as exit.
  virtual void close(int code) { exit(code); }
  // Runs `task` on the task pool.
  virtual void spawn(std::function<void()> task) = 0;
  virtual ManagedState& state() = 0;
  virtual const config::AppContext& context() const = 0;
};

// One IPC request as a handler receives it. Move it into an async task to answer later.
class Invocation {
 public:
  Invocation(IpcRequest request, Responder responder, AppHandle* app, std::string plugin_command = {},
             const config::Scope* global_scope = nullptr)
      : request_(std::move(request)),
        responder_(std::move(responder)),
        app_(app),
        command_(std::move(plugin_command)),
        scope_(global_scope) {}

  const IpcRequest& request() const { return request_; }
  // The command name: for a plugin the part after "|", otherwise the name as sent.
  std::string_view command() const { return command_.empty() ? std::string_view(request_.command) : command_; }
  const Json& args() const { return request_.args; }
  std::optional<std::string_view> header(std::string_view lower_name) const { return request_.header(lower_name); }
  // The raw body's bytes in memory; a body that came in a file is read in on the first
  // call (a command that can take the file itself asks for body_file first).
  Result<std::span<const std::uint8_t>> body();
  // The file that holds a large body, or null when the body is in memory.
  const BodyFile* body_file() const { return request_.body_file.get(); }
  const config::Scope* global_scope() const { return scope_; }
  // Null when the application handle cannot be had (for instance in a bare test).
  AppHandle* app() const { return app_; }

  void resolve(Json value = nullptr) const { responder_.resolve(std::move(value)); }
  void reject(Json error) const { responder_.reject(std::move(error)); }
  void answer(IpcReply reply) const { responder_.answer(std::move(reply)); }
  const Responder& responder() const { return responder_; }

 private:
  IpcRequest request_;
  Responder responder_;
  AppHandle* app_;
  std::string command_;
  const config::Scope* scope_;
};

// Returns true when it handled (or will answer) the request; false: not handled.
using InvokeHandler = std::function<bool(Invocation&)>;

struct Plugin {
  std::string name;
  std::string page_script;                  // injected at document start, before the page's scripts; may be empty
  InvokeHandler invoke_handler;             // may be empty: the plugin has no commands
  std::function<Status(AppHandle&)> setup;  // may be empty
};

// Builds an invoke handler from named commands. Sync commands answer inline on the
// main thread; async ones run on the task pool and their answer comes back to the main
// thread.
class CommandRouter {
 public:
  using Command = std::function<IpcReply(Invocation&)>;
  CommandRouter& sync(std::string name, Command fn);
  CommandRouter& async(std::string name, Command fn);
  InvokeHandler build() &&;

 private:
  struct Entry {
    std::string name;
    bool async;
    Command fn;
  };
  std::vector<Entry> entries_;
};

}  // namespace brevino::shell
