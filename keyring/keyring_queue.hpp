// The order, the truth and the bounds of the credential commands, apart from the keyring
// itself: one command at a time, each step with a time limit and each command answered
// within its own limit from when it came; an answer that says what the keyring holds
// (read again when the step that acts did not answer); and a keyring that has stopped
// answering makes the commands waiting for it fail at once, until a later one finds it back.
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

#include "config/result.hpp"
#include "keyring/credential_args.hpp"

namespace brevino::keyring {

// One item of ours in the keyring: its device id and its secret's text.
struct KeyringItem {
  std::string device_id;
  std::string secret;
};

// Why a store or clear failed; `untouched` when the keyring refused it before acting (acting
// would have needed an unlock), so that it holds what it held before.
struct ActError {
  ActError(Error e, bool as_before = false) : message(std::move(e.message)), untouched(as_before) {}  // NOLINT
  std::string message;
  bool untouched;
};
using ActStatus = Result<Unit, ActError>;

// The keyring's steps: `done` is called once, on the main thread, at once (a keyring that
// cannot be reached) or from the main loop.
class KeyringStore {
 public:
  virtual ~KeyringStore() = default;
  // Makes sure the keyring can be used without asking anyone (no unlock prompt).
  virtual void open(std::function<void(Status)> done) = 0;
  // Every item of ours, with its secret.
  virtual void list(std::function<void(Result<std::vector<KeyringItem>>)> done) = 0;
  // Keeps `secret` as the item of `device_id`, in place of the one it had.
  virtual void store(const std::string& device_id, const std::string& secret, std::function<void(ActStatus)> done) = 0;
  // Removes every item of `device_id`.
  virtual void clear(const std::string& device_id, std::function<void(ActStatus)> done) = 0;
  // Gives up the step in flight; its `done` may still come, and is then ignored.
  virtual void cancel() = 0;
};

// Runs `task` after `ms` milliseconds unless the returned cancel is called first.
using Timer = std::function<std::function<void()>(std::int64_t ms, std::function<void()> task)>;
// Milliseconds on a clock that only goes forward (the timer's).
using Clock = std::function<std::int64_t()>;

// An answer for the page: the result (null, or {refresh?, token?}) or the refusal.
using Answer = std::function<void(Result<nlohmann::json>)>;

class KeyringQueue {
 public:
  struct Limits {
    std::int64_t open_ms = 10'000;     // activating the keyring can take a moment
    std::int64_t step_ms = 5'000;      // a keyring answers in milliseconds; longer is a prompt
    std::int64_t command_ms = 15'000;  // a command as a whole, waiting included
    std::size_t commands = 256;        // queued, the running one among them
    std::size_t items = 4;             // a few sign-ins: one a profile
    std::size_t bytes = 64 * 1024;     // all our secrets together
  };

  KeyringQueue(std::unique_ptr<KeyringStore> store, Timer timer, Clock clock, Limits limits);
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
  void acted(Job& job, ActStatus st);
  void verified(Job& job, const std::string& cause, Result<std::vector<KeyringItem>> items);
  void finish(Result<nlohmann::json> answer);
  void expire(const Job* job);
  void fail_waiting(const std::string& why);
  std::int64_t left(const Job& job) const;
  // Runs one step of the store within `ms` (and within the job's own limit): `then` gets
  // its outcome, or the time-out.
  template <typename T>
  void step(Job& job, std::int64_t ms, std::function<void(std::function<void(T)>)> start, std::function<void(T)> then);

  std::unique_ptr<KeyringStore> store_;
  Timer timer_;
  Clock clock_;
  Limits limits_;
  std::deque<std::unique_ptr<Job>> jobs_;  // the front one runs
  bool running_ = false;
  std::optional<std::string> unanswered_;  // why the keyring is taken to be gone, until it answers again
  std::uint64_t step_serial_ = 0;          // a step's answer counts only while it is the current one
  std::shared_ptr<bool> alive_;
};

}  // namespace brevino::keyring
