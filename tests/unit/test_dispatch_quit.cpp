/*
 * Drives shell::Dispatcher with a fake application handle and a vector that stands for the
 * main-thread queue, checking how quit and plugin commands are admitted, routed and answered. The
 * fixture grants commands through build_resolved_capability and installs app::quit_handler_shim as
 * the app handler. It also registers a "dialog" plugin with a sync save and an async slow command,
 * plus an "fs" plugin with no commands. call() dispatches one request, then runs spawned pool
 * tasks before posted main-thread tasks, the order an async reply needs. Separate tests cover
 * Responder's single answer and ManagedState's type-keyed storage.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/quit.hpp"
#include "config/capability.hpp"
#include "shell/ipc/dispatcher.hpp"

using namespace brevino;
using shell::IpcReply;
using shell::IpcRequest;

namespace {

// Records exit and close codes instead of ending the process, and queues spawned tasks so each
// test decides when they run. context() throws, so a handler that reached for the context would
// surface as an exception.
struct FakeApp : shell::AppHandle {
  std::optional<int> exit_code;
  std::vector<std::function<void()>> spawned;
  shell::ManagedState managed;
  std::optional<int> close_code;
  void exit(int code) override { exit_code = code; }
  // The shell's close asks first while a take is not saved, then exits.
  void close(int code) override {
    close_code = code;
    exit(code);
  }
  void spawn(std::function<void()> task) override { spawned.push_back(std::move(task)); }
  shell::ManagedState& state() override { return managed; }
  const config::AppContext& context() const override { throw std::logic_error("no context"); }
};

struct Fixture : ::testing::Test {
  config::PermissionAuthority authority;
  FakeApp app;
  std::vector<std::function<void()>> posted;  // "main thread" queue
  std::unique_ptr<shell::Dispatcher> dispatcher;
  std::vector<std::string> seen;  // plugin handler calls

  void SetUp() override {
    authority.capability = std::move(config::build_resolved_capability()).value();
    // The post callback only queues, and nothing runs until the test drains posted. This lets the
    // async test look at the reply before and after main-thread delivery.
    dispatcher = std::make_unique<shell::Dispatcher>(
        authority, &app, [this](std::function<void()> f) { posted.push_back(std::move(f)); });
    dispatcher->set_app_handler(&app::quit_handler_shim);
    shell::CommandRouter dialog;
    dialog.sync("save", [this](shell::Invocation& inv) {
      seen.push_back("save");
      // Answers with the "x" argument (0 when absent), so a test can see that arguments reach the
      // plugin unchanged.
      return IpcReply::success(inv.args().value("x", 0));
    });
    dialog.async("slow", [this](shell::Invocation&) {
      seen.push_back("slow");
      return IpcReply::success("done");
    });
    dispatcher->add_plugin_handler("dialog", std::move(dialog).build());
    // Registered with no commands, so an allowed fs command reaches a plugin that cannot handle it
    // and is answered "not found" rather than refused by the ACL.
    dispatcher->add_plugin_handler("fs", {});
  }

  IpcReply call(std::string cmd, shell::Json args = shell::Json::object(), std::string window = "main",
                bool local = true) {
    std::optional<IpcReply> got;
    IpcRequest r;
    r.command = std::move(cmd);
    r.args = std::move(args);
    r.window_label = std::move(window);
    r.local = local;
    dispatcher->dispatch(std::move(r), [&got](IpcReply reply) { got = std::move(reply); });
    // Indexing with size() re-read on each pass lets a task append more spawned work during the
    // loop without invalidating iterators, and that work runs too.
    for (std::size_t i = 0; i < app.spawned.size(); ++i) app.spawned[i]();
    app.spawned.clear();
    // Pool tasks run before posted ones because an async reply is posted by its pool task; the
    // other order would leave that reply undelivered.
    for (std::size_t i = 0; i < posted.size(); ++i) posted[i]();
    posted.clear();
    // A missing answer is reported here, and a failure reply stands in so the caller's own checks
    // still run.
    EXPECT_TRUE(got.has_value());
    return got.value_or(IpcReply::failure("no answer"));
  }
};

}  // namespace

TEST_F(Fixture, QuitExitsWithZeroAndAnswersNull) {
  const auto r = call("quit");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(Fixture, QuitClosesAsTheWindowDoesSoAnUnsavedTakeIsAskedAbout) {
  EXPECT_TRUE(call("quit").ok);
  // Only FakeApp::close records close_code, so this shows that quit goes through close rather than
  // calling exit directly.
  EXPECT_EQ(app.close_code, 0);
}

TEST_F(Fixture, QuitWithExtraArgumentsBehavesTheSame) {
  // Arguments such as a code are ignored; the exit code stays 0.
  const auto r = call("quit", {{"code", 3}, {"now", true}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(Fixture, QuitIsNotCheckedForTheWindow) {
  const auto r = call("quit", shell::Json::object(), "some-other-window");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(Fixture, QuitFromADocumentNotOfOurOriginIsRefusedAndNothingExits) {
  // local=false marks a request from a document not of the app's origin. The ACL refuses it before
  // any handler runs, so no exit code is recorded.
  const auto r = call("quit", shell::Json::object(), "main", false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Command quit not allowed by ACL");
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(Fixture, OnlyTheExactNameQuits) {
  // Each name differs from "quit" by case, by whitespace, by one letter, or by an embedded NUL;
  // std::string("quit\0", 5) keeps that NUL as a fifth byte. All must be unknown commands.
  for (std::string name :
       std::vector<std::string>{"Quit", "quit ", " quit", "QUIT", "quit\n", "qui", "quitt", std::string("quit\0", 5)}) {
    const auto r = call(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value, "Command " + name + " not found") << name;
  }
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(Fixture, QuitWithoutAppHandleAnswersErrorAndDoesNotExit) {
  std::optional<IpcReply> got;
  IpcRequest r;
  r.command = "quit";
  // The Invocation gets a null app handle, so quit cannot exit. It still returns true and answers
  // with a failure reply.
  shell::Invocation inv(std::move(r), shell::Responder([&](IpcReply x) { got = x; }, nullptr), nullptr);
  EXPECT_TRUE(app::quit(inv));
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->ok);
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(Fixture, GrantedPluginCommandReachesThePlugin) {
  const auto r = call("plugin:dialog|save", {{"x", 7}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, 7);
  EXPECT_EQ(seen, std::vector<std::string>{"save"});
}

TEST_F(Fixture, RefusedPluginCommandNeverReachesThePlugin) {
  // "message" has no grant, so it is refused. The granted "save" sent from the window labelled
  // "other" is refused too, so grants depend on the window.
  const auto r = call("plugin:dialog|message");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Command plugin:dialog|message not allowed by ACL");
  const auto w = call("plugin:dialog|save", shell::Json::object(), "other");
  EXPECT_EQ(w.value, "Command plugin:dialog|save not allowed by ACL");
  EXPECT_TRUE(seen.empty());
}

TEST_F(Fixture, AsyncCommandRunsOnThePoolAndAnswersOnTheMainThread) {
  // "slow" is not granted: refused before the plugin.
  EXPECT_EQ(call("plugin:dialog|slow").value, "Command plugin:dialog|slow not allowed by ACL");
  // Copies save's grant onto slow so the next dispatch passes the ACL and reaches the async
  // handler.
  authority.capability.allowed_commands["plugin:dialog|slow"] =
      authority.capability.allowed_commands["plugin:dialog|save"];
  std::optional<IpcReply> got;
  IpcRequest r;
  r.command = "plugin:dialog|slow";
  r.window_label = "main";
  dispatcher->dispatch(std::move(r), [&got](IpcReply reply) { got = std::move(reply); });
  // No answer yet, because the handler was handed to the pool through spawn.
  EXPECT_FALSE(got.has_value());
  ASSERT_EQ(app.spawned.size(), 1u);
  app.spawned[0]();
  EXPECT_FALSE(got.has_value());  // marshalled, not yet delivered
  ASSERT_EQ(posted.size(), 1u);
  posted[0]();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->value, "done");
}

TEST_F(Fixture, AllowedButUnhandledCommands) {
  EXPECT_EQ(call("plugin:fs|write_file").value, "Command plugin:fs|write_file not found");
  // No plugin named "event" is registered, so the reply names the plugin. fs is registered, so its
  // reply names the command instead.
  EXPECT_EQ(call("plugin:event|listen").value, "Plugin event not found");
}

TEST(Responder, AnswersOnceAndRejectsWhenDropped) {
  std::vector<IpcReply> got;
  {
    shell::Responder r([&](IpcReply x) { got.push_back(x); }, nullptr);
    r.resolve(1);
    // The second resolve is ignored.
    r.resolve(2);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, 1);
  {
    // A responder destroyed without answering still sends one reply, and it is a failure.
    shell::Responder r([&](IpcReply x) { got.push_back(x); }, nullptr);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[1].ok);
}

TEST(ManagedState, TypeKeyed) {
  shell::ManagedState s;
  struct A {
    int v;
  };
  struct B {
    std::string v;
  };
  EXPECT_TRUE(s.manage(A{1}));
  // A second value of an already-stored type is refused and the first is kept. try_get of a type
  // never stored gives nullptr.
  EXPECT_FALSE(s.manage(A{2}));
  EXPECT_EQ(s.try_get<A>()->v, 1);
  EXPECT_EQ(s.try_get<B>(), nullptr);
  EXPECT_TRUE(s.manage(B{"x"}));
  EXPECT_EQ(s.try_get<B>()->v, "x");
}
