// Work that workers hand to the main thread runs there, during the event loop and while
// the program waits for its tasks at the end, never on the worker itself.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "shell/core/main_thread.hpp"
#include "shell/core/task_pool.hpp"

namespace {
using namespace std::chrono_literals;
using brevino::shell::TaskPool;
const auto soon = [](auto d) { return std::chrono::steady_clock::now() + d; };

struct MainThread : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(brevino::shell::hold_main_context()); }
};

TEST_F(MainThread, WorkPostedFromAWorkerWaitsForTheMainThread) {
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    EXPECT_FALSE(brevino::shell::on_main_thread());
    brevino::shell::post_to_main([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
    // Nothing else iterates the context: on the worker, it has not run.
    EXPECT_FALSE(ran.load());
  });
  worker.join();
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(brevino::shell::wait_serving_main([&] { return ran.load(); }, soon(30s)));
  EXPECT_EQ(ran_on, main_id);
}

TEST_F(MainThread, OnTheMainThreadPostedWorkRunsAtOnce) {
  bool ran = false;
  brevino::shell::post_to_main([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(MainThread, WaitingForThePoolServesWhatItsTasksPost) {
  const auto main_id = std::this_thread::get_id();
  TaskPool pool(4, [] { g_main_context_wakeup(nullptr); });
  std::vector<std::thread::id> ran_on;
  for (int i = 0; i < 20; ++i)
    pool.spawn([&] {
      std::this_thread::sleep_for(2ms);
      brevino::shell::post_to_main([&] { ran_on.push_back(std::this_thread::get_id()); });
    });
  EXPECT_TRUE(brevino::shell::wait_serving_main([&] { return pool.idle(); }, soon(30s)));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(ran_on.size(), 20u);
  for (const auto& id : ran_on) EXPECT_EQ(id, main_id);
}

TEST_F(MainThread, WaitingEndsAtItsDeadlineWhenATaskDoesNotEnd) {
  TaskPool pool(1, [] { g_main_context_wakeup(nullptr); });
  std::promise<void> go;
  auto gate = go.get_future().share();
  pool.spawn([gate] { gate.wait(); });
  EXPECT_FALSE(brevino::shell::wait_serving_main([&] { return pool.idle(); }, soon(100ms)));
  go.set_value();
  // A task that ends with nothing posted still wakes the wait.
  EXPECT_TRUE(brevino::shell::wait_serving_main([&] { return pool.idle(); }, soon(30s)));
}

}  // namespace
