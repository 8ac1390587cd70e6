// The task pool at the program's end: waiting for what is queued and running, within a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "shell/core/task_pool.hpp"

namespace {
using brevino::shell::TaskPool;
using namespace std::chrono_literals;
const auto soon = [](auto d) { return std::chrono::steady_clock::now() + d; };

TEST(TaskPool, WaitingForIdleCoversQueuedAndRunningTasks) {
  TaskPool pool(1);
  std::atomic<int> done{0};
  std::promise<void> go;
  auto gate = go.get_future().share();
  pool.spawn([&, gate] {
    gate.wait();
    ++done;
  });
  for (int i = 0; i < 3; ++i) pool.spawn([&] { ++done; });
  EXPECT_FALSE(pool.wait_idle(soon(50ms)));  // one runs, three wait behind it
  go.set_value();
  EXPECT_TRUE(pool.wait_idle(soon(30s)));
  EXPECT_EQ(done, 4);
  EXPECT_TRUE(pool.wait_idle(soon(0ms)));  // nothing left: at once
}

TEST(TaskPool, ATaskThatThrowsStillCountsAsDone) {
  TaskPool pool(2);
  pool.spawn([] { throw 1; });
  EXPECT_TRUE(pool.wait_idle(soon(30s)));
}

}  // namespace
