// A small pool of worker threads for asynchronous command handlers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brevino::shell {

class TaskPool {
 public:
  // `on_idle` runs on the worker that leaves the pool with nothing queued or running.
  explicit TaskPool(std::size_t threads = 4, std::function<void()> on_idle = {});
  ~TaskPool();  // finishes queued tasks, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);

  // Waits until no task is queued or running, or until `deadline`; true when none is left.
  bool wait_idle(std::chrono::steady_clock::time_point deadline);
  bool idle();

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::function<void()> on_idle_;
  std::vector<std::thread> threads_;
};

}  // namespace brevino::shell
