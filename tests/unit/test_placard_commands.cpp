// The ads bridge through the shell's dispatcher: capability check, the 22 commands'
// desktop answers, option refusals, initialisation and its event, setup.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include "config/capability.hpp"
#include "plugins/placard/commands.hpp"
#include "plugins/placard/desktop.hpp"
#include "plugins/placard/lib.hpp"
#include "shell/ipc/dispatcher.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/plugins/event_bus.hpp"

using namespace brevino;
using namespace brevino::placard;
using shell::IpcReply;
using shell::IpcRequest;

namespace {

// spawn only queues a task, so call() can tell answers given during dispatch from those given by a
// task. run_tasks indexes by position and reads the size each round, so tasks that spawn further
// tasks also run.
struct FakeApp : shell::AppHandle {
  std::vector<std::function<void()>> spawned;
  shell::ManagedState managed;
  config::AppContext ctx;
  void exit(int) override {}
  void spawn(std::function<void()> task) override { spawned.push_back(std::move(task)); }
  shell::ManagedState& state() override { return managed; }
  const config::AppContext& context() const override { return ctx; }
  void run_tasks() {
    for (std::size_t i = 0; i < spawned.size(); ++i) spawned[i]();
    spawned.clear();
  }
};

struct Answer {
  IpcReply reply;
  // False means the answer came only from a queued task.
  bool inline_answer;  // answered during the dispatch, before any task ran
  std::string sent;    // the envelope as the page receives it
};

const std::string kUnsupported = R"({"code":"UNSUPPORTED_PLATFORM","message":"this API is not supported on linux"})";
// An App ID uses "~" between its two numbers, while an Ad Unit ID uses "/".
const std::string kValidAppId = "ca-app-pub-1234567890123456~1234567890";

class Bridge : public ::testing::Test {
 protected:
  config::PermissionAuthority authority;
  FakeApp app;
  std::unique_ptr<shell::Dispatcher> dispatcher;
  std::vector<shell::Json> events;

  void SetUp() override { start(std::nullopt); }

  // Setup as the shell runs it, with an optional configuration section.
  void start(std::optional<std::string> section, bool with_events = true) {
    // start runs again within one test, so ManagedState is destroyed and rebuilt in place. setup
    // keeps a SharedState that is already managed (see TheFirstManagedStateStays), so without this
    // reset a new section would not take effect.
    app.managed.~ManagedState();
    new (&app.managed) shell::ManagedState();
    app.spawned.clear();
    events.clear();
    app.ctx.config.plugins.sections.clear();
    if (section) app.ctx.config.plugins.sections.emplace_back("placard", *section);
    authority.capability = std::move(config::build_resolved_capability()).value();
    // The last argument calls each function it is handed at once, on the calling thread.
    dispatcher = std::make_unique<shell::Dispatcher>(authority, &app, [](std::function<void()> f) { f(); });
    const auto p = plugin();
    dispatcher->add_plugin_handler(p.name, p.invoke_handler);
    if (with_events) {
      // The EventBus must be managed before setup so that the kInitializedEvent payloads land in
      // events. With with_events false, no bus exists at all.
      app.managed.manage(shell::plugins::EventBus{});
      app.managed.try_get<shell::plugins::EventBus>()->listen_native(
          kInitializedEvent, [this](const shell::Json& payload) { events.push_back(payload); });
    }
    ASSERT_TRUE(p.setup(app));
  }

  Answer call(const std::string& command, shell::Json args = shell::Json::object()) {
    std::optional<IpcReply> got;
    IpcRequest r;
    r.command = "plugin:placard|" + command;
    r.args = std::move(args);
    r.window_label = "main";
    // The reply callback may run during dispatch or only from a queued task. Capturing got tells
    // the two apart before run_tasks.
    dispatcher->dispatch(std::move(r), [&got](IpcReply reply) { got = std::move(reply); });
    const bool at_once = got.has_value();
    app.run_tasks();
    EXPECT_TRUE(got.has_value()) << command;
    // A missing reply has already failed the test above; a failure stands in so callers can go on.
    if (!got) return {IpcReply::failure("no answer"), at_once, ""};
    return {*got, at_once, shell::reply_envelope(*got)};
  }
  // The answer's value as the page receives it (keys in the order sent).
  std::string value_of(const std::string& command, shell::Json args = shell::Json::object()) {
    const auto a = call(command, std::move(args));
    // ordered_json keeps keys in the order sent, so comparisons of the dumped text also check key
    // order.
    const auto env = nlohmann::ordered_json::parse(a.sent);
    return (env["ok"].get<bool>() ? env["value"] : env["error"]).dump();
  }
  // A copy of the shared state, so later calls do not change it.
  StateRecord record() { return app.managed.try_get<SharedState>()->copy(); }
};

// Wraps a value as the "options" argument that commands read.
shell::Json options(shell::Json o) { return shell::Json{{"options", std::move(o)}}; }

}  // namespace

TEST_F(Bridge, CheapQueriesAnswerAtOnceAndTheRestOnTheTaskPool) {
  const std::set<std::string> at_once{
      "is_supported",          "get_status",        "get_consent_status", "get_tracking_authorization_status",
      "is_interstitial_ready", "is_rewarded_ready", "is_banner_visible"};
  // Exactly the seven cheap queries answer during dispatch. Every other command, destroy,
  // configure and initialize included, answers only after the task pool runs.
  for (const auto command : kCommandNames) {
    const std::string name(command);
    SCOPED_TRACE(name);
    const auto a = call(name, options(shell::Json::object()));
    EXPECT_EQ(a.inline_answer, at_once.count(name) == 1);
  }
}

TEST_F(Bridge, DesktopAnswers) {
  struct Case {
    const char* command;
    shell::Json args;
    std::string value;  // as the page receives it
  };
  const std::vector<Case> cases{
      {"is_supported", shell::Json::object(), "false"},
      {"get_status", shell::Json::object(),
       R"({"initialized":false,"platform":"linux","testing":false,"consentStatus":"unknown",)"
       R"("trackingStatus":"notAvailable","interstitialReady":false,"rewardedReady":false,"bannerVisible":false})"},
      {"get_consent_status", shell::Json::object(), R"({"status":"unknown"})"},
      {"get_tracking_authorization_status", shell::Json::object(), R"({"status":"notAvailable"})"},
      {"request_tracking_authorization", shell::Json::object(), R"({"status":"notAvailable"})"},
      {"get_tracking_authorization_status", shell::Json::object(), R"({"status":"notAvailable"})"},
      {"is_interstitial_ready", shell::Json::object(), "false"},
      {"is_rewarded_ready", shell::Json::object(), "false"},
      {"is_banner_visible", shell::Json::object(), "false"},
      {"request_consent", shell::Json::object(), kUnsupported},
      {"load_interstitial", shell::Json::object(), kUnsupported},
      {"load_interstitial", options(nullptr), kUnsupported},
      {"load_interstitial", options({{"adUnitId", "ca-app-pub-1234567890123456/1234567890"}}), kUnsupported},
      {"show_interstitial", shell::Json::object(), kUnsupported},
      {"destroy_interstitial", shell::Json::object(), kUnsupported},
      {"load_rewarded", shell::Json::object(), kUnsupported},
      {"load_rewarded", options(shell::Json::array({"x"})), kUnsupported},
      {"show_rewarded", shell::Json::object(), kUnsupported},
      {"destroy_rewarded", shell::Json::object(), kUnsupported},
      {"show_banner", shell::Json::object(), kUnsupported},
      {"show_banner", options({{"position", "top"}, {"size", {{"leaderboard", nullptr}}}}), kUnsupported},
      {"hide_banner", shell::Json::object(), kUnsupported},
      {"set_banner_position", options({{"position", "top"}}), kUnsupported},
      {"destroy_banner", shell::Json::object(), kUnsupported},
      {"destroy", shell::Json::object(), "null"},
      // Other keys of the argument object are ignored.
      {"is_supported", {{"options", 5}, {"x", 1}}, "false"},
      // Not handled here though the capability lists them: the shell's own answer.
      {"register_listener", shell::Json::object(), R"("Command plugin:placard|register_listener not found")"},
      {"remove_listener", shell::Json::object(), R"("Command plugin:placard|remove_listener not found")"},
      {"Get_status", shell::Json::object(), R"("Command plugin:placard|Get_status not allowed by ACL")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(value_of(c.command, c.args), c.value);
  }
  // None of the calls above initialises the bridge.
  EXPECT_FALSE(record().initialized);
}

TEST_F(Bridge, UnreadableOptionsAreRefusedBeforeTheCommandRuns) {
  struct Case {
    const char* command;
    shell::Json args;
  };
  const std::vector<Case> cases{
      {"configure", shell::Json::object()},
      {"configure", options(nullptr)},
      {"configure", options({{"adUnitIds", nullptr}})},
      {"configure", options("ca-app-pub-1234567890123456/1234567890")},
      {"set_banner_position", shell::Json::object()},
      {"set_banner_position", options(shell::Json::object())},
      {"set_banner_position", options({{"position", "left"}})},
      {"set_banner_position", options({{"position", "Top"}})},
      {"initialize", options({{"isTesting", nullptr}})},
      {"initialize", options(shell::Json::array({nullptr, nullptr, nullptr, false, false, false, false, false, 1}))},
      {"initialize", options(true)},
      // A malformed option of an unsupported command: the refusal, not UNSUPPORTED_PLATFORM.
      {"load_interstitial", options(5)},
      {"load_rewarded", options(shell::Json::array())},
      {"show_banner", options(shell::Json::array())},
      {"show_banner", options({{"size", "huge"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto a = call(c.command, c.args);
    EXPECT_FALSE(a.reply.ok);
    ASSERT_TRUE(a.reply.value.is_string());
    // The refusal comes from reading the options, before the command runs, so unsupported commands
    // report it too instead of UNSUPPORTED_PLATFORM.
    EXPECT_TRUE(a.reply.value.get<std::string>().starts_with("invalid args `options` for command `" +
                                                             std::string(c.command) + "`: "))
        << a.reply.value;
  }
  // Nothing ran: still the state setup made.
  EXPECT_FALSE(record().initialized);
  EXPECT_TRUE(record().configured_ad_units == AdUnitIds{});
  EXPECT_TRUE(events.empty());
}

TEST_F(Bridge, ConfigureStoresAllOrNothing) {
  const std::string banner = "ca-app-pub-1234567890123456/1111111111";
  const std::string interstitial = "ca-app-pub-1234567890123456/2222222222";
  // Each configure call merges only the keys it names: the banner set first survives the second
  // call, which adds the interstitial.
  EXPECT_EQ(value_of("configure", options({{"adUnitIds", {{"banner", banner}}}})), "null");
  EXPECT_EQ(value_of("configure", options({{"adUnitIds", {{"interstitial", interstitial}}}})), "null");
  EXPECT_TRUE((record().configured_ad_units == AdUnitIds{banner, interstitial, std::nullopt}));

  // The first failing identifier (in banner, interstitial, rewarded order) is reported;
  // nothing is stored, not the valid ones either.
  EXPECT_EQ(value_of("configure", options({{"adUnitIds",
                                            {{"rewarded", "ca-app-pub-1234567890123456/3333333333"},
                                             {"interstitial", "bad-interstitial"},
                                             {"banner", "bad banner"}}}})),
            R"({"code":"INVALID_CONFIGURATION","message":"invalid configuration: `bad banner` is not a valid )"
            R"(Ad Unit ID; expected the `ca-app-pub-<publisher id>/<ad unit id>` shape from the AdMob console"})");
  EXPECT_EQ(value_of("configure", options({{"adUnitIds", {{"banner", banner}, {"interstitial", "x"}}}})),
            R"({"code":"INVALID_CONFIGURATION","message":"invalid configuration: `x` is not a valid Ad Unit ID; )"
            R"(expected the `ca-app-pub-<publisher id>/<ad unit id>` shape from the AdMob console"})");
  // An empty options object is accepted and leaves the stored identifiers as they were.
  EXPECT_EQ(value_of("configure", options(shell::Json::object())), "null");
  EXPECT_TRUE((record().configured_ad_units == AdUnitIds{banner, interstitial, std::nullopt}));
  EXPECT_FALSE(record().initialized);
}

TEST_F(Bridge, InitializeOnceWithItsEventAndAgainAfterDestroy) {
  const std::string required =
      R"({"code":"INVALID_CONFIGURATION","message":"invalid configuration: an AdMob App ID is required: set )"
      R"(`appId` or the per-platform `androidAppId`/`iosAppId` in `AdMob.initialize()` (or in the )"
      R"x(`plugins > placard` section of config/application_config.cpp)"})x";
  EXPECT_EQ(value_of("initialize"), required);
  EXPECT_EQ(value_of("initialize", options(nullptr)), required);
  // The per-platform IDs alone do not satisfy the requirement here.
  EXPECT_EQ(value_of("initialize", options({{"androidAppId", kValidAppId}, {"iosAppId", kValidAppId}})), required);
  EXPECT_EQ(value_of("initialize", options({{"appId", "ca-app-pub-123~456"}})),
            R"({"code":"INVALID_CONFIGURATION","message":"invalid configuration: `ca-app-pub-123~456` is not a )"
            R"(valid AdMob App ID; expected the `ca-app-pub-<publisher id>~<app id>` shape from the AdMob console"})");
  EXPECT_FALSE(record().initialized);
  EXPECT_TRUE(events.empty());

  // isTesting alone is enough to initialise: no App ID is needed, and the stored configuration
  // becomes exactly that flag.
  EXPECT_EQ(value_of("initialize", options({{"isTesting", true}})),
            R"({"initialized":true,"platform":"linux","testing":true})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(), R"({"platform":"linux","testing":true})");
  AdMobConfig only_testing;
  only_testing.is_testing = true;
  EXPECT_TRUE(record().configuration == only_testing);

  // Already initialised: the stored flag answers, options are ignored, no event.
  EXPECT_EQ(value_of("initialize", options({{"appId", kValidAppId}, {"isTesting", false}})),
            R"({"initialized":true,"platform":"linux","testing":true})");
  EXPECT_EQ(value_of("initialize", options({{"appId", "broken"}})),
            R"({"initialized":true,"platform":"linux","testing":true})");
  EXPECT_EQ(events.size(), 1u);

  EXPECT_EQ(value_of("destroy"), "null");
  // destroy clears the initialised flag but keeps testing true. It moves every ad slot to
  // Destroyed and resets the banner to bottom and adaptive.
  EXPECT_EQ(
      value_of("get_status"),
      R"({"initialized":false,"platform":"linux","testing":true,"consentStatus":"unknown",)"
      R"("trackingStatus":"notAvailable","interstitialReady":false,"rewardedReady":false,"bannerVisible":false})");
  const auto after = record();
  for (const AdSlot* slot : {&after.interstitial, &after.rewarded, &after.banner.slot})
    EXPECT_EQ(slot->state, AdSlot::State::Destroyed);
  EXPECT_EQ(after.banner.position, BannerPosition::Bottom);
  EXPECT_EQ(after.banner.size, BannerSize::Adaptive);

  // Initialising again takes the new options, testing false, and sends a second event.
  EXPECT_EQ(value_of("initialize", options({{"appId", kValidAppId}})),
            R"({"initialized":true,"platform":"linux","testing":false})");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].dump(), R"({"platform":"linux","testing":false})");
  EXPECT_EQ(record().interstitial.state, AdSlot::State::Destroyed);  // a new initialise keeps the slots
}

TEST_F(Bridge, EmptyOptionsTakeTheDefaultsNotTheStoredConfiguration) {
  // The section carries an App ID but no initializeOnStartup, so no start-up task is queued.
  start(R"({"appId": "ca-app-pub-1234567890123456~1234567890"})");
  EXPECT_TRUE(app.spawned.empty());
  // An options object, even an empty one, is read on its own terms and the App ID is missing. With
  // no options key at all, the stored configuration from the section is used and initialisation
  // succeeds.
  EXPECT_TRUE(value_of("initialize", options(shell::Json::object())).find("App ID is required") != std::string::npos);
  EXPECT_FALSE(record().initialized);
  EXPECT_EQ(value_of("initialize"), R"({"initialized":true,"platform":"linux","testing":false})");
}

TEST_F(Bridge, InitialisingWithoutAnEventBusStillSucceeds) {
  start(std::nullopt, /*with_events=*/false);
  EXPECT_EQ(value_of("initialize", options({{"isTesting", true}})),
            R"({"initialized":true,"platform":"linux","testing":true})");
  EXPECT_TRUE(record().initialized);
}

TEST_F(Bridge, SetupReadsTheSectionAndInitialisesOnStartupWhenAsked) {
  struct Case {
    std::optional<std::string> section;
    bool task;         // a start-up task was started
    bool initialized;  // after it ran
    bool testing;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, false, false},
      {R"({"isTesting": true})", false, false, true},
      {R"({"isTesting": true, "initializeOnStartup": true})", true, true, true},
      {R"([null, null, null, true, true])", true, true, true},
      // Fails for want of an App ID: the outcome is dropped, nothing else happens.
      {R"({"initializeOnStartup": true})", true, false, false},
      {R"({"isTesting": true, "initializeOnStartup": true} x)", false, false, false},
      {R"({"isTesting": true, "initializeOnStartup": true, "isTesting": true})", false, false, false},
      {R"([null, null, null, true, true, false, false, false, null])", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section.value_or("(none)"));
    start(c.section);
    EXPECT_EQ(app.spawned.size(), c.task ? 1u : 0u);
    app.run_tasks();
    EXPECT_EQ(record().initialized, c.initialized);
    EXPECT_EQ(record().configuration.is_testing, c.testing);
    EXPECT_EQ(events.size(), c.initialized ? 1u : 0u);
  }
}

TEST(PlacardSetup, ACarriedTextStandsInForTheSection) {
  config::ApplicationConfig cfg;
  cfg.plugins.sections = {{"other", "{}"}, {"placard", R"({"appId":"x"})"}};
  // Text passed in takes the section's place. Without either, the result is "null".
  EXPECT_EQ(setup_config_text(cfg, std::nullopt), R"({"appId":"x"})");
  EXPECT_EQ(setup_config_text(cfg, std::string("[]")), "[]");
  cfg.plugins.sections.clear();
  EXPECT_EQ(setup_config_text(cfg, std::nullopt), "null");
}

TEST(PlacardSetup, TheFirstManagedStateStays) {
  FakeApp app;
  AdMobConfig first;
  first.app_id = "first";
  app.managed.manage(SharedState(first));
  app.ctx.config.plugins.sections = {{"placard", R"({"appId":"second"})"}};
  // setup leaves a SharedState that is already managed as it was, so "first" wins over the
  // section's "second".
  ASSERT_TRUE(setup(app, std::nullopt));
  EXPECT_EQ(app.managed.try_get<SharedState>()->copy().configuration.app_id, "first");
}

TEST(PlacardConcurrency, OverlappingInitialisationsInitialiseOnce) {
  FakeApp app;
  app.managed.manage(shell::plugins::EventBus{});
  std::atomic<int> events{0};
  app.managed.try_get<shell::plugins::EventBus>()->listen_native(kInitializedEvent,
                                                                 [&events](const shell::Json&) { ++events; });
  ASSERT_TRUE(setup(app, std::nullopt));
  auto state = app.managed.try_get<SharedState>();
  AdMobConfig testing;
  testing.is_testing = true;
  std::atomic<int> succeeded{0}, failed{0};
  std::vector<std::thread> threads;
  // 16 threads make 50 calls each, 800 in all. Odd threads pass a testing configuration, which
  // always succeeds. Even threads pass an empty one, which fails without an App ID until some call
  // has initialised the backend and the stored flag answers.
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      // Failing calls (no App ID) interleave with good ones and leave the field to them.
      const auto options = i % 2 ? std::optional<AdMobConfig>(testing) : std::optional<AdMobConfig>(AdMobConfig{});
      for (int n = 0; n < 50; ++n) {
        const auto r = initialize_backend(app, *state, options);
        (r ? succeeded : failed)++;
        if (r) {
          // Every success, even one from an even thread, reports testing true, because only the
          // testing configuration can initialise.
          EXPECT_TRUE(r->testing);
        }
        (void)status_snapshot(*state);
      }
    });
  for (auto& t : threads) t.join();
  // However the calls interleave, only one of them initialises and sends the event.
  EXPECT_EQ(events.load(), 1);
  EXPECT_TRUE(state->copy().initialized);
  EXPECT_GE(succeeded.load(), 400);  // every good call, and the failing ones after the first success
  EXPECT_EQ(succeeded.load() + failed.load(), 800);
}
