/*
 * Runs queued functions on worker threads that share one mutex-guarded deque. spawn appends and
 * wakes one worker; a worker counts itself in running_ while its task runs, then wakes idle_
 * waiters and calls on_idle when nothing is queued or running. The destructor sets stopping_ and
 * joins.
 */
#include "shell/core/task_pool.hpp"

namespace brevino::shell {

TaskPool::TaskPool(std::size_t threads, std::function<void()> on_idle) : on_idle_(std::move(on_idle)) {
  // Zero is raised to one so spawned tasks always get a thread.
  if (threads == 0) threads = 1;
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

bool TaskPool::wait_idle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return queue_.empty() && running_ == 0; });
}

bool TaskPool::idle() {
  std::lock_guard lock(mutex_);
  return queue_.empty() && running_ == 0;
}

void TaskPool::worker() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Only reached with an empty queue once stopping_ is set, so queued work is drained before a
      // worker leaves.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    try {
      task();
    } catch (...) {
      // A throwing task drops its responder, which then answers with an error.
    }
    task = nullptr;  // what the task held goes before it counts as done
    bool now_idle = false;
    {
      std::lock_guard lock(mutex_);
      --running_;
      // Idleness is judged under the lock, but on_idle runs after it is released, so a task may be
      // spawned in between.
      now_idle = queue_.empty() && running_ == 0;
    }
    idle_.notify_all();
    if (now_idle && on_idle_) on_idle_();
  }
}

}  // namespace brevino::shell
