// The credential commands' queue against a keyring that answers when the test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyring/keyring_queue.hpp"

using namespace brevino;
using keyring::KeyringItem;
using keyring::KeyringQueue;
using keyring::StoredTokens;
using nlohmann::json;

namespace {

// Time that passes only when the test says so.
struct Timers {
  struct Entry {
    std::int64_t due;
    std::function<void()> task;
    bool stopped = false;
  };
  std::int64_t now = 0;
  std::vector<std::shared_ptr<Entry>> entries;
  keyring::Timer timer() {
    return [this](std::int64_t ms, std::function<void()> task) {
      auto e = std::make_shared<Entry>(Entry{now + ms, std::move(task)});
      entries.push_back(e);
      return [e] { e->stopped = true; };
    };
  }
  keyring::Clock clock() {
    return [this] { return now; };
  }
  // Moves the clock to the next timer still set and runs every one due then (a time
  // limit running out); false when none is set.
  bool run_out() {
    std::erase_if(entries, [](const auto& e) { return e->stopped; });
    if (entries.empty()) return false;
    now =
        std::min_element(entries.begin(), entries.end(), [](auto& a, auto& b) { return a->due < b->due; })->get()->due;
    auto due = entries;
    std::erase_if(entries, [this](const auto& e) { return e->due <= now; });
    for (auto& e : due)
      if (e->due <= now && !e->stopped) e->task();
    return true;
  }
  // Moves the clock on by `ms`, running the timers due on the way.
  void advance(std::int64_t ms) {
    const auto until = now + ms;
    for (;;) {
      std::erase_if(entries, [](const auto& e) { return e->stopped; });
      const bool any_due = std::any_of(entries.begin(), entries.end(), [until](auto& e) { return e->due <= until; });
      if (!any_due) break;
      run_out();
    }
    now = until;
  }
};

// A keyring the test drives: each step waits in `pending` unless `prompt` is set, and
// may act on `items` without answering, as a slow store would.
struct Keyring : keyring::KeyringStore {
  std::map<std::string, std::string> items;
  std::vector<std::function<void()>> pending;
  std::vector<std::string> calls;
  bool prompt = true;         // answer each step at once
  bool act_silently = false;  // a store or clear acts, then never answers
  bool hang = false;          // a step never answers
  int cancels = 0;
  std::optional<std::string> open_error;

  template <typename Done, typename Value>
  void answer(Done done, Value v) {
    if (hang) return;
    if (prompt) return done(std::move(v));
    pending.push_back([done, v]() mutable { done(std::move(v)); });
  }
  void open(std::function<void(Status)> done) override {
    calls.push_back("open");
    answer(done, open_error ? Status(make_error(*open_error)) : ok_status());
  }
  void list(std::function<void(Result<std::vector<KeyringItem>>)> done) override {
    calls.push_back("list");
    std::vector<KeyringItem> out;
    for (const auto& [id, secret] : items) out.push_back({id, secret});
    answer(done, Result<std::vector<KeyringItem>>(std::move(out)));
  }
  void store(const std::string& id, const std::string& secret, std::function<void(keyring::ActStatus)> done) override {
    calls.push_back("store " + id);
    items[id] = secret;
    if (act_silently) return;
    answer(done, keyring::ActStatus(Unit{}));
  }
  void clear(const std::string& id, std::function<void(keyring::ActStatus)> done) override {
    calls.push_back("clear " + id);
    items.erase(id);
    if (act_silently) return;
    answer(done, keyring::ActStatus(Unit{}));
  }
  void cancel() override { ++cancels; }
  void release() {
    auto now = std::move(pending);
    pending.clear();
    for (auto& f : now) f();
  }
};

struct Replies {
  std::vector<Result<json>> got;
  keyring::Answer next() {
    return [this](Result<json> r) { got.push_back(std::move(r)); };
  }
};

struct Queue : ::testing::Test {
  Timers timers;
  Keyring* keyring = nullptr;
  std::unique_ptr<KeyringQueue> queue;
  Replies replies;
  void SetUp() override {
    auto k = std::make_unique<Keyring>();
    keyring = k.get();
    queue = std::make_unique<KeyringQueue>(std::move(k), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  }
  static StoredTokens tokens(const std::string& tag) { return {"rt-" + tag, "at-" + tag}; }
  static json held(const std::string& tag) { return {{"refresh", "rt-" + tag}, {"token", "at-" + tag}}; }
};

// Each step answers after 4 s: within its own limit, but two commands take 16 s.
struct Slow : Keyring {
  Timers* timers = nullptr;
  template <typename Done, typename Value>
  void later(Done done, Value v) {
    timers->timer()(4'000, [done, v]() mutable { done(std::move(v)); });
  }
  void open(std::function<void(Status)> done) override { later(done, ok_status()); }
  void list(std::function<void(Result<std::vector<KeyringItem>>)> done) override {
    later(done, Result<std::vector<KeyringItem>>(std::vector<KeyringItem>{}));
  }
};

const std::string kId = "0123456789abcdef0123456789abcdef";

}  // namespace

TEST_F(Queue, CommandsRunOneAtATimeInTheOrderTheyCame) {
  keyring->prompt = false;
  queue->write(kId, tokens("a"), replies.next());
  queue->write(kId, tokens("b"), replies.next());
  queue->read(kId, replies.next());
  queue->remove(kId, replies.next());
  queue->read(kId, replies.next());
  // Every step waits for the one before: never two in flight.
  while (!keyring->pending.empty()) {
    EXPECT_EQ(keyring->pending.size(), 1u);
    keyring->release();
  }
  ASSERT_EQ(replies.got.size(), 5u);
  EXPECT_EQ(*replies.got[0], held("a"));
  EXPECT_EQ(*replies.got[1], held("b"));
  EXPECT_EQ(*replies.got[2], held("b"));
  EXPECT_EQ(*replies.got[3], json(nullptr));
  EXPECT_EQ(*replies.got[4], json(nullptr));
  EXPECT_EQ(keyring->calls, (std::vector<std::string>{"open", "list", "store " + kId, "open", "list", "store " + kId,
                                                      "open", "list", "open", "clear " + kId, "open", "list"}));
  EXPECT_EQ(queue->waiting(), 0u);
  EXPECT_EQ(keyring->cancels, 0);
}

TEST_F(Queue, AStoreThatActedButDidNotAnswerInTimeIsReportedAsKept) {
  keyring->act_silently = true;
  queue->write(kId, tokens("a"), replies.next());
  EXPECT_TRUE(replies.got.empty());
  timers.run_out();  // the store's time limit
  EXPECT_EQ(keyring->cancels, 1);
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(*replies.got[0], held("a"));
  EXPECT_EQ(keyring->calls.back(), "list");  // read again before answering
}

TEST_F(Queue, AStoreThatFailedIsCheckedAgainstWhatTheKeyringHolds) {
  // It stored, then said it failed (the reply was cancelled): the answer is the truth.
  struct Liar : Keyring {
    void store(const std::string& id, const std::string& secret,
               std::function<void(keyring::ActStatus)> done) override {
      items[id] = secret;
      done(keyring::ActError(make_error("Operation was cancelled")));
    }
  };
  KeyringQueue q(std::make_unique<Liar>(), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  q.write(kId, tokens("a"), replies.next());
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(*replies.got[0], held("a"));
  // It failed and did not store: refused, saying what is there.
  struct Refuser : Keyring {
    void store(const std::string&, const std::string&, std::function<void(keyring::ActStatus)> done) override {
      done(keyring::ActError(make_error("the item is locked")));
    }
  };
  auto refuser = std::make_unique<Refuser>();
  refuser->items[kId] = keyring::secret_text(tokens("old"));
  KeyringQueue r(std::move(refuser), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  r.write(kId, tokens("new"), replies.next());
  ASSERT_EQ(replies.got.size(), 2u);
  ASSERT_FALSE(replies.got[1].ok());
  EXPECT_EQ(replies.got[1].error().message,
            "the keyring did not keep the sign-in (the item is locked); it holds an earlier one for this device");
}

TEST_F(Queue, AStoreThatNeitherActedNorAnsweredIsRefusedWithTheCommandsWaitingBehindIt) {
  struct Silent : Keyring {
    bool silent = true;
    void store(const std::string& id, const std::string& secret,
               std::function<void(keyring::ActStatus)> done) override {
      if (!silent) return Keyring::store(id, secret, std::move(done));
    }
  };
  auto owned = std::make_unique<Silent>();
  auto* silent = owned.get();
  KeyringQueue q(std::move(owned), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  q.write(kId, tokens("a"), replies.next());
  q.read(kId, replies.next());
  q.remove(kId, replies.next());
  EXPECT_TRUE(replies.got.empty());
  timers.run_out();
  // The commands behind it are not left to wait for a keyring that stopped answering:
  // they are answered at once, before the store's own, read again, comes.
  ASSERT_EQ(replies.got.size(), 3u);
  for (int i : {0, 1}) {
    ASSERT_FALSE(replies.got[i].ok());
    EXPECT_EQ(replies.got[i].error().message, "the keyring is not available: it did not answer within 5 s");
  }
  ASSERT_FALSE(replies.got[2].ok());
  EXPECT_EQ(replies.got[2].error().message,
            "the keyring did not keep the sign-in (no answer within 5 s); it holds none for this device");
  EXPECT_EQ(timers.now, 5'000);
  // A later command tries it again, and finds it back.
  silent->silent = false;
  q.write(kId, tokens("b"), replies.next());
  q.read(kId, replies.next());
  ASSERT_EQ(replies.got.size(), 5u);
  EXPECT_EQ(*replies.got[3], held("b"));
  EXPECT_EQ(*replies.got[4], held("b"));
}

TEST_F(Queue, AKeyringThatNeverAnswersCostsTheWholeQueueOneTimeLimit) {
  keyring->hang = true;
  for (int i = 0; i < 200; ++i) queue->read(kId, replies.next());
  EXPECT_TRUE(replies.got.empty());
  timers.run_out();  // the first command's opening
  ASSERT_EQ(replies.got.size(), 200u);
  EXPECT_EQ(timers.now, 10'000);
  for (std::size_t i = 0; i + 1 < replies.got.size(); ++i)
    ASSERT_EQ(replies.got[i].error().message, "the keyring is not available: it did not answer within 10 s") << i;
  EXPECT_EQ(replies.got.back().error().message, "the keyring is not available: no answer within 10 s");
  EXPECT_EQ(keyring->calls.size(), 1u);  // one opening tried, not two hundred
  EXPECT_EQ(queue->waiting(), 0u);
}

TEST_F(Queue, ACommandIsAnsweredWithinItsLimitWhateverTheQueue) {
  auto slow = std::make_unique<Slow>();
  slow->timers = &timers;
  KeyringQueue q(std::move(slow), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  std::vector<std::optional<Result<json>>> got(5);
  std::vector<std::int64_t> at(5, -1);
  for (std::size_t i = 0; i < 5; ++i)
    q.read(kId, [&, i](Result<json> r) {
      got[i] = std::move(r);
      at[i] = timers.now;
    });
  while (timers.run_out()) {
  }
  ASSERT_TRUE(got[0] && got[0]->ok());
  EXPECT_EQ(**got[0], json(nullptr));
  EXPECT_EQ(at[0], 8'000);
  // The second began at 8 s and its reading was cut short at its limit; the others waited it out.
  ASSERT_TRUE(got[1] && !got[1]->ok());
  EXPECT_EQ(got[1]->error().message, "the keyring is not available: no answer within 3 s");
  for (std::size_t i = 2; i < 5; ++i) {
    ASSERT_TRUE(got[i] && !got[i]->ok()) << i;
    EXPECT_EQ(got[i]->error().message, "the keyring is not available: the command waited 15 s for the ones before it");
  }
  for (auto t : at) EXPECT_EQ(t <= 15'000 && t >= 0, true) << t;
  // Cut short by its own limit, not by a keyring that stopped answering: the next one waits for it.
  q.read(kId, replies.next());
  EXPECT_TRUE(replies.got.empty());
  while (timers.run_out()) {
  }
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(*replies.got[0], json(nullptr));
}

TEST_F(Queue, TheQueueHasABound) {
  KeyringQueue::Limits limits;
  limits.commands = 3;
  auto k = std::make_unique<Keyring>();
  k->hang = true;
  KeyringQueue q(std::move(k), timers.timer(), timers.clock(), limits);
  for (int i = 0; i < 5; ++i) q.read(kId, replies.next());
  ASSERT_EQ(replies.got.size(), 2u);  // refused at once, the three before them still waiting
  for (const auto& r : replies.got)
    EXPECT_EQ(r.error().message, "the keyring is not available: 3 credential commands are waiting for it");
  EXPECT_EQ(q.waiting(), 3u);
}

TEST_F(Queue, ARemovalIsReportedAsTheKeyringHoldsIt) {
  keyring->items[kId] = keyring::secret_text(tokens("a"));
  keyring->act_silently = true;
  queue->remove(kId, replies.next());
  timers.run_out();
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(*replies.got[0], json(nullptr));  // it went, although the store never said so
  struct Stuck : Keyring {
    void clear(const std::string&, std::function<void(keyring::ActStatus)>) override {}
  };
  auto stuck = std::make_unique<Stuck>();
  stuck->items[kId] = keyring::secret_text(tokens("a"));
  KeyringQueue q(std::move(stuck), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  q.remove(kId, replies.next());
  timers.run_out();
  ASSERT_EQ(replies.got.size(), 2u);
  ASSERT_FALSE(replies.got[1].ok());
  EXPECT_EQ(replies.got[1].error().message,
            "the keyring did not remove the sign-in (no answer within 5 s); it still holds it");
}

TEST_F(Queue, WhenTheKeyringCannotBeReadAgainTheAnswerSaysSo) {
  struct Mute : Keyring {
    int lists = 0;
    void list(std::function<void(Result<std::vector<KeyringItem>>)> done) override {
      if (++lists == 1) return Keyring::list(std::move(done));  // before the store: fine
    }
    void store(const std::string&, const std::string&, std::function<void(keyring::ActStatus)>) override {}
  };
  KeyringQueue q(std::make_unique<Mute>(), timers.timer(), timers.clock(), KeyringQueue::Limits{});
  q.write(kId, tokens("a"), replies.next());
  timers.run_out();  // the store's limit
  EXPECT_TRUE(replies.got.empty());
  timers.run_out();  // the second reading's
  ASSERT_EQ(replies.got.size(), 1u);
  ASSERT_FALSE(replies.got[0].ok());
  EXPECT_EQ(replies.got[0].error().message,
            "the keyring did not answer (no answer within 5 s), and what it holds is not known (no answer within 5 s)");
}

TEST_F(Queue, AKeyringThatCannotBeUsedRefusesAndTheQueueGoesOn) {
  keyring->open_error = "no session bus";
  queue->read(kId, replies.next());
  queue->write(kId, tokens("a"), replies.next());
  ASSERT_EQ(replies.got.size(), 2u);
  EXPECT_EQ(replies.got[0].error().message, "the keyring is not available: no session bus");
  EXPECT_EQ(replies.got[1].error().message, "the keyring is not available: no session bus");
  EXPECT_TRUE(keyring->items.empty());
  keyring->open_error.reset();
  keyring->hang = true;  // opening never answers
  queue->read(kId, replies.next());
  timers.run_out();
  ASSERT_EQ(replies.got.size(), 3u);
  EXPECT_EQ(replies.got[2].error().message, "the keyring is not available: no answer within 10 s");
}

TEST_F(Queue, AFewSignInsAndABoundOnTheirSize) {
  for (int i = 0; i < 4; ++i) queue->write("device-" + std::to_string(i) + "-0000", tokens("x"), replies.next());
  queue->write("device-4-0000", tokens("x"), replies.next());  // a fifth device
  queue->write("device-2-0000", tokens("y"), replies.next());  // replacing one of the four
  ASSERT_EQ(replies.got.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(replies.got[i].ok());
  ASSERT_FALSE(replies.got[4].ok());
  EXPECT_EQ(replies.got[4].error().message, "the keyring already holds 4 sign-ins of Brevino, at most 4 are kept");
  EXPECT_EQ(*replies.got[5], held("y"));
  EXPECT_EQ(keyring->items.size(), 4u);
  // Tokens of the largest size the page may send, for two devices: past the bound.
  const std::string big(keyring::kMaxTokenBytes, 'z');
  keyring->items.clear();
  queue->write("device-a-0000", {big, big}, replies.next());
  queue->write("device-b-0000", {big, big}, replies.next());
  ASSERT_EQ(replies.got.size(), 8u);
  EXPECT_TRUE(replies.got[6].ok());
  ASSERT_FALSE(replies.got[7].ok());
  EXPECT_EQ(replies.got[7].error().message, "the sign-ins of Brevino would take more than 65536 bytes of the keyring");
}

TEST_F(Queue, AKeyringPastTheBoundsTakesNoMoreButStillReplaces) {
  for (int i = 0; i < 50; ++i) keyring->items["planted-" + std::to_string(i)] = std::string(16 * 1024, 'p');
  queue->write(kId, tokens("a"), replies.next());
  queue->write("planted-7", tokens("a"), replies.next());  // smaller than what it replaces
  queue->remove("planted-8", replies.next());
  ASSERT_EQ(replies.got.size(), 3u);
  EXPECT_FALSE(replies.got[0].ok());
  EXPECT_EQ(*replies.got[1], held("a"));
  EXPECT_EQ(*replies.got[2], json(nullptr));
  EXPECT_EQ(keyring->items.size(), 49u);
}

TEST_F(Queue, AnAnswerMayQueueTheNextCommand) {
  keyring->prompt = false;
  queue->write(kId, tokens("a"), [this](Result<json> r) {
    replies.got.push_back(std::move(r));
    queue->read(kId, replies.next());
  });
  while (!keyring->pending.empty()) keyring->release();
  ASSERT_EQ(replies.got.size(), 2u);
  EXPECT_EQ(*replies.got[1], held("a"));
}

TEST_F(Queue, AStepRefusedBeforeItActedIsRefusedAsTheOpeningWouldBe) {
  // The collection locked between the opening's check and the step: the store refuses it
  // without acting, and the command is refused as unavailable, with no second reading.
  struct Locking : Keyring {
    void store(const std::string& id, const std::string&, std::function<void(keyring::ActStatus)> done) override {
      calls.push_back("store " + id);
      done(keyring::ActError(make_error("the default collection is locked"), true));
    }
    void clear(const std::string& id, std::function<void(keyring::ActStatus)> done) override {
      calls.push_back("clear " + id);
      done(keyring::ActError(make_error("the default collection is locked"), true));
    }
  };
  using Command = std::function<void(KeyringQueue&, keyring::Answer)>;
  const struct {
    const char* name;
    Command command;
    std::vector<std::string> calls;
  } cases[] = {
      {"write",
       [](KeyringQueue& q, keyring::Answer a) { q.write(kId, tokens("new"), std::move(a)); },
       {"open", "list", "store " + kId}},
      {"delete", [](KeyringQueue& q, keyring::Answer a) { q.remove(kId, std::move(a)); }, {"open", "clear " + kId}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<Locking>();
    auto* locking = owned.get();
    locking->items[kId] = keyring::secret_text(tokens("old"));
    KeyringQueue q(std::move(owned), timers.timer(), timers.clock(), KeyringQueue::Limits{});
    Replies got;
    c.command(q, got.next());
    ASSERT_EQ(got.got.size(), 1u);
    ASSERT_FALSE(got.got[0].ok());
    EXPECT_EQ(got.got[0].error().message, "the keyring is not available: the default collection is locked");
    EXPECT_EQ(locking->calls, c.calls);
    EXPECT_EQ(locking->items.at(kId), keyring::secret_text(tokens("old")));
  }
}
