/*
 * Runs credential commands one at a time against a KeyringStore. read, write and remove each wrap
 * a Job that push queues with an absolute deadline and an expiry timer. The front job moves
 * through open, list, the acting step and, after a failed act, a second list, chained by step
 * callbacks. Each step races the store's answer against a timer, and step_serial_ lets only the
 * first of the two count. alive_ keeps late timer tasks and answers from touching a destroyed
 * queue, and finish answers the front job and starts the next.
 */
#include "keyring/keyring_queue.hpp"

#include <algorithm>
#include <utility>

namespace brevino::keyring {

namespace {

using Items = std::vector<KeyringItem>;

Error unavailable(const std::string& why) { return make_error("the keyring is not available: " + why); }

// Rounds up to whole seconds: 1500 gives "2 s", 1000 gives "1 s".
std::string seconds(std::int64_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

std::string no_answer(std::int64_t ms) { return "no answer within " + seconds(ms); }

// Returns the last item with the id when several share it, nullptr when none does.
const KeyringItem* item_of(const Items& items, const std::string& device_id) {
  const KeyringItem* found = nullptr;
  for (const auto& item : items)
    if (item.device_id == device_id) found = &item;
  return found;
}

}  // namespace

// deadline is absolute time on clock_, set by push; stop_expiry cancels the timer that would
// expire the job while it waits.
struct KeyringQueue::Job {
  enum class Kind { Read, Write, Delete } kind;
  std::string device_id;
  StoredTokens tokens;
  Answer done;
  std::int64_t deadline = 0;
  std::function<void()> stop_expiry;
};

KeyringQueue::KeyringQueue(std::unique_ptr<KeyringStore> store, Timer timer, Clock clock, Limits limits)
    : store_(std::move(store)),
      timer_(std::move(timer)),
      clock_(std::move(clock)),
      limits_(limits),
      alive_(std::make_shared<bool>(true)) {}

// Queued answers are never called; clearing the shared flag turns any timer task or store answer
// still holding it into a no-op.
KeyringQueue::~KeyringQueue() {
  *alive_ = false;
  for (auto& job : jobs_)
    if (job->stop_expiry) job->stop_expiry();
}

void KeyringQueue::read(std::string device_id, Answer done) {
  push(std::make_unique<Job>(Job{Job::Kind::Read, std::move(device_id), {}, std::move(done), 0, {}}));
}

void KeyringQueue::write(std::string device_id, StoredTokens tokens, Answer done) {
  push(std::make_unique<Job>(Job{Job::Kind::Write, std::move(device_id), std::move(tokens), std::move(done), 0, {}}));
}

void KeyringQueue::remove(std::string device_id, Answer done) {
  push(std::make_unique<Job>(Job{Job::Kind::Delete, std::move(device_id), {}, std::move(done), 0, {}}));
}

void KeyringQueue::push(std::unique_ptr<Job> job) {
  // A keyring that did not answer the last step is not waited for again while that
  // step's command is still under way; the next command after it tries it afresh.
  if (unanswered_ && running_) return job->done(unavailable(*unanswered_));
  // The count includes the running job: with commands 256 and 256 jobs held, the next one is
  // refused.
  if (jobs_.size() >= limits_.commands)
    return job->done(unavailable(std::to_string(jobs_.size()) + " credential commands are waiting for it"));
  job->deadline = clock_() + limits_.command_ms;
  const auto alive = alive_;
  const Job* raw = job.get();
  // Only the raw pointer is kept; expire compares it by identity and never dereferences it, so a
  // job already answered and freed is just not found.
  job->stop_expiry = timer_(limits_.command_ms, [this, alive, raw] {
    if (*alive) expire(raw);
  });
  jobs_.push_back(std::move(job));
  next();
}

void KeyringQueue::next() {
  if (running_ || jobs_.empty()) return;
  running_ = true;
  run(*jobs_.front());
}

void KeyringQueue::finish(Result<nlohmann::json> answer) {
  // The front job is always the running one, so finish may only be called from a running job's
  // step chain.
  auto job = std::move(jobs_.front());
  jobs_.pop_front();
  // Clearing running_ before done lets a push from inside done start the front job at once; the
  // next call below then sees running_ and returns.
  running_ = false;
  if (job->stop_expiry) job->stop_expiry();
  job->done(std::move(answer));
  next();
}

// A command that has waited its whole limit behind others is answered now. The running
// one is not: its steps end by that limit themselves, with an answer that tells the truth.
void KeyringQueue::expire(const Job* job) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
  // Not found means the job was already finished or failed by fail_waiting.
  if (it == jobs_.end() || (running_ && it == jobs_.begin())) return;
  auto expired = std::move(*it);
  jobs_.erase(it);
  expired->done(unavailable("the command waited " + seconds(limits_.command_ms) + " for the ones before it"));
}

void KeyringQueue::fail_waiting(const std::string& why) {
  // The front job is the running one and ends through its own step; only those behind it are
  // answered.
  if (jobs_.size() <= 1) return;
  std::deque<std::unique_ptr<Job>> waiting;
  // Moved out before any done runs, so pushes from those callbacks see a queue holding just the
  // running job and, with unanswered_ set, are refused.
  waiting.insert(waiting.end(), std::make_move_iterator(jobs_.begin() + 1), std::make_move_iterator(jobs_.end()));
  jobs_.erase(jobs_.begin() + 1, jobs_.end());
  for (auto& job : waiting) {
    if (job->stop_expiry) job->stop_expiry();
    job->done(unavailable(why));
  }
}

// Clamped at zero: deadline 15000 with the clock at 16000 gives 0.
std::int64_t KeyringQueue::left(const Job& job) const { return std::max<std::int64_t>(job.deadline - clock_(), 0); }

template <typename T>
void KeyringQueue::step(Job& job, std::int64_t ms, std::function<void(std::function<void(T)>)> start,
                        std::function<void(T)> then) {
  // Only a step that used its own whole limit says the keyring is gone; one cut short by
  // the command's limit says the command came late.
  const bool own_limit = ms <= left(job);
  ms = std::min(ms, left(job));
  const auto serial = ++step_serial_;
  const auto alive = alive_;
  // Shared so the answer callback can stop the timer even when the store answers synchronously
  // inside start.
  auto stop_timer = std::make_shared<std::function<void()>>();
  *stop_timer = timer_(ms, [this, serial, alive, then, ms, own_limit] {
    if (!*alive || serial != step_serial_) return;
    // Bumped before cancel, so an answer that arrives during or after cancel is dropped.
    ++step_serial_;  // from here on the step's own answer no longer counts
    store_->cancel();
    if (own_limit) {
      unanswered_ = "it did not answer within " + seconds(ms);
      fail_waiting(*unanswered_);
    }
    then(T(make_error(no_answer(ms))));
  });
  start([this, serial, alive, stop_timer, then](T outcome) {
    if (!*alive || serial != step_serial_) return;
    ++step_serial_;
    if (*stop_timer) (*stop_timer)();
    // Any answer, even a failure, shows the keyring is answering again.
    unanswered_.reset();
    then(std::move(outcome));
  });
}

void KeyringQueue::run(Job& job) {
  // The job may have used its whole limit waiting before its expiry timer fired.
  if (left(job) == 0) return finish(unavailable(no_answer(limits_.command_ms)));
  step<Status>(
      job, limits_.open_ms, [this](auto done) { store_->open(std::move(done)); },
      [this, &job](Status st) {
        if (!st) return finish(unavailable(st.error().message));
        // A removal adds nothing, so it skips the listing and the bounds check.
        if (job.kind == Job::Kind::Delete) return act(job);
        step<Result<Items>>(
            job, limits_.step_ms, [this](auto done) { store_->list(std::move(done)); },
            [this, &job](Result<Items> items) { listed(job, std::move(items)); });
      });
}

void KeyringQueue::listed(Job& job, Result<Items> items) {
  if (!items) return finish(unavailable(items.error().message));
  if (job.kind == Job::Kind::Read) {
    const auto* found = item_of(*items, job.device_id);
    return finish(found ? tokens_json(tokens_of_secret(found->secret)) : nlohmann::json(nullptr));
  }
  // A write may replace this id's item, but not add one past the bounds (nor grow a
  // keyring that is past them already).
  const std::string secret = secret_text(job.tokens);
  // bytes_before counts every item, bytes_after counts the others plus the new secret, so
  // replacing an item drops the old one's size.
  std::size_t bytes_before = 0, bytes_after = secret.size(), others = 0;
  for (const auto& item : *items) {
    bytes_before += item.secret.size();
    if (item.device_id == job.device_id) continue;
    bytes_after += item.secret.size();
    ++others;
  }
  // With items 4: four other ids held and a new id gives 5 > 4 and 5 > 4, refused; four others
  // plus this id's own item gives 5 > 5 false, allowed.
  if (others + 1 > limits_.items && others + 1 > items->size())
    return finish(make_error("the keyring already holds " + std::to_string(others) + " sign-ins of Brevino, at most " +
                             std::to_string(limits_.items) + " are kept"));
  // A keyring already at 70000 bytes may still take a write that shrinks it, since bytes_after is
  // not above bytes_before.
  if (bytes_after > limits_.bytes && bytes_after > bytes_before)
    return finish(make_error("the sign-ins of Brevino would take more than " + std::to_string(limits_.bytes) +
                             " bytes of the keyring"));
  act(job);
}

void KeyringQueue::act(Job& job) {
  // The listing may have used the rest of the job's time.
  if (left(job) == 0) return finish(unavailable(no_answer(limits_.command_ms)));
  auto start = [this, &job](std::function<void(ActStatus)> done) {
    if (job.kind == Job::Kind::Write)
      store_->store(job.device_id, secret_text(job.tokens), std::move(done));
    else
      store_->clear(job.device_id, std::move(done));
  };
  step<ActStatus>(job, limits_.step_ms, std::move(start), [this, &job](ActStatus st) { acted(job, std::move(st)); });
}

void KeyringQueue::acted(Job& job, ActStatus st) {
  // On success the answer comes from the job's own tokens, not read back.
  if (st) return finish(job.kind == Job::Kind::Write ? tokens_json(job.tokens) : nlohmann::json(nullptr));
  // Refused before it acted: refused as the open step refuses, nothing to read again.
  if (st.error().untouched) return finish(unavailable(st.error().message));
  // The keyring may have acted all the same: the answer is what it holds now.
  const std::string cause = st.error().message;
  // With no time left the listing is skipped, and verified reports that the keyring's contents are
  // not known.
  if (left(job) == 0) return verified(job, cause, make_error(no_answer(limits_.command_ms) + " for the command"));
  step<Result<Items>>(
      job, limits_.step_ms, [this](auto done) { store_->list(std::move(done)); },
      [this, &job, cause](Result<Items> items) { verified(job, cause, std::move(items)); });
}

void KeyringQueue::verified(Job& job, const std::string& cause, Result<Items> items) {
  if (!items)
    return finish(make_error("the keyring did not answer (" + cause + "), and what it holds is not known (" +
                             items.error().message + ")"));
  const auto* found = item_of(*items, job.device_id);
  if (job.kind == Job::Kind::Write) {
    // A write counts as kept only when the stored secret decodes to exactly the tokens given.
    if (found && tokens_of_secret(found->secret) == job.tokens) return finish(tokens_json(job.tokens));
    return finish(make_error("the keyring did not keep the sign-in (" + cause + "); it holds " +
                             (found ? "an earlier one" : "none") + " for this device"));
  }
  // For a removal, absence of the item is the wanted outcome.
  if (!found) return finish(nlohmann::json(nullptr));
  finish(make_error("the keyring did not remove the sign-in (" + cause + "); it still holds it"));
}

}  // namespace brevino::keyring
