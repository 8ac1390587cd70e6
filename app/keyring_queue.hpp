// The order and the truth of the credential commands, apart from the keyring itself:
// one command at a time, each step with a time limit, and an answer that says what the
// keyring holds (read again when the step that acts did not answer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/credential_args.hpp"
#include "config/result.hpp"

namespace brevino::app {

// One item of ours in the keyring: its device id and its secret's text.
struct KeyringItem {
  std::string device_id;
  std::string secret;
};

// The keyring's steps, each asynchronous: `done` is called once, on the main loop.
class KeyringStore {
 public:
  virtual ~KeyringStore() = default;
  // Makes sure the keyring can be used without asking anyone (no unlock prompt).
  virtual void open(std::function<void(Status)> done) = 0;
  // Every item of ours, with its secret.
  virtual void list(std::function<void(Result<std::vector<KeyringItem>>)> done) = 0;
  // Keeps `secret` as the item of `device_id`, in place of the one it had.
  virtual void store(const std::string& device_id, const std::string& secret, std::function<void(Status)> done) = 0;
  // Removes every item of `device_id`.
  virtual void clear(const std::string& device_id, std::function<void(Status)> done) = 0;
  // Gives up the step in flight; its `done` may still come, and is then ignored.
  virtual void cancel() = 0;
};

// Runs `task` after `ms` milliseconds unless the returned cancel is called first.
using Timer = std::function<std::function<void()>(std::int64_t ms, std::function<void()> task)>;

// An answer for the page: the result (null, or {refresh?, token?}) or the refusal.
using Answer = std::function<void(Result<nlohmann::json>)>;

class KeyringQueue {
 public:
  struct Limits {
    std::int64_t open_ms = 10'000;  // activating the keyring can take a moment
    std::int64_t step_ms = 5'000;   // a keyring answers in milliseconds; longer is a prompt
    std::size_t items = 4;          // a few sign-ins: one a profile
    std::size_t bytes = 64 * 1024;  // all our secrets together
  };

  KeyringQueue(std::unique_ptr<KeyringStore> store, Timer timer, Limits limits);
  ~KeyringQueue();
  KeyringQueue(const KeyringQueue&) = delete;
  KeyringQueue& operator=(const KeyringQueue&) = delete;

  // Answers {refresh?, token?}, or null when the keyring holds nothing for the id.
  void read(std::string device_id, Answer done);
  // Answers what the keyring holds for the id afterwards: the tokens given.
  void write(std::string device_id, StoredTokens tokens, Answer done);
  // Answers null: the keyring holds nothing for the id afterwards.
  void remove(std::string device_id, Answer done);

  std::size_t waiting() const { return jobs_.size(); }

 private:
  struct Job;
  void push(std::unique_ptr<Job> job);
  void next();
  void run(Job& job);
  void listed(Job& job, Result<std::vector<KeyringItem>> items);
  void act(Job& job);
  void acted(Job& job, Status st);
  void verified(Job& job, const std::string& cause, Result<std::vector<KeyringItem>> items);
  void finish(Result<nlohmann::json> answer);
  // Runs one step of the store within `ms`: `then` gets its outcome, or the time-out.
  template <typename T>
  void step(std::int64_t ms, std::function<void(std::function<void(T)>)> start, std::function<void(T)> then,
            std::function<T()> timed_out);

  std::unique_ptr<KeyringStore> store_;
  Timer timer_;
  Limits limits_;
  std::deque<std::unique_ptr<Job>> jobs_;  // the front one runs
  bool running_ = false;
  std::uint64_t step_serial_ = 0;  // a step's answer counts only while it is the current one
  std::shared_ptr<bool> alive_;
};

}  // namespace brevino::app
