// Application-wide events: who receives an emit, and what a page listener is sent.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/ipc/link.hpp"
#include "shell/plugins/event_bus.hpp"

namespace {
using brevino::shell::Json;
using brevino::shell::plugins::EventBus;
using brevino::shell::plugins::valid_event_name;

// One page delivery as the sink receives it: the window label, the handler number the page
// registered, and the message.
struct Delivery {
  std::string label;
  std::uint32_t handler;
  Json message;
};

TEST(EventBus, DeliversToPageAndNativeListenersOfThatEventOnly) {
  EventBus bus;
  std::vector<Delivery> pages;
  bus.set_page_sink([&](const std::string& l, std::uint32_t h, const Json& m) { pages.push_back({l, h, m}); });
  std::vector<Json> native;
  // The id that listen_page returns comes back inside the message, and handler 7 is echoed to the
  // sink.
  const auto page_id = bus.listen_page("admob://initialized", "main", 7);
  bus.listen_native("admob://initialized", [&](const Json& p) { native.push_back(p); });
  bus.listen_page("other", "main", 8);

  const Json payload{{"platform", "linux"}, {"testing", false}};
  // emit returns how many listeners it reached: here one page and one native listener of this
  // event, not the "other" one. The page message wraps the payload with the event name and
  // listener id; the native listener gets the bare payload.
  EXPECT_EQ(bus.emit("admob://initialized", payload), 2u);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].label, "main");
  EXPECT_EQ(pages[0].handler, 7u);
  EXPECT_EQ(pages[0].message, (Json{{"event", "admob://initialized"}, {"id", page_id}, {"payload", payload}}));
  EXPECT_EQ(native, std::vector<Json>{payload});
  EXPECT_EQ(bus.emit("nobody", nullptr), 0u);
}

TEST(EventBus, UnlistenNeedsTheMatchingEventAndStopsDeliveries) {
  EventBus bus;
  int calls = 0;
  const auto a = bus.listen_native("e", [&](const Json&) { ++calls; });
  const auto b = bus.listen_native("e", [&](const Json&) { ++calls; });
  EXPECT_NE(a, b);
  // unlisten needs both the event name and the id. The wrong event fails, and a second unlisten of
  // the same id fails too.
  EXPECT_FALSE(bus.unlisten("f", a));
  EXPECT_TRUE(bus.unlisten("e", a));
  EXPECT_FALSE(bus.unlisten("e", a));
  bus.emit("e", 1);
  EXPECT_EQ(calls, 1);
}

TEST(EventBus, AListenerMayUnlistenItselfAndEmitFromAnotherThread) {
  EventBus bus;
  int calls = 0;
  std::uint32_t self = 0;
  // self is assigned when listen_native returns, before any emit, so the lambda's reference
  // capture sees the real id.
  self = bus.listen_native("once", [&](const Json&) {
    ++calls;
    bus.unlisten("once", self);  // no deadlock: listeners run outside the bus's lock
  });
  std::thread t([&] { bus.emit("once", nullptr); });
  t.join();
  // The first emit, from another thread, removed the listener, so this emit reaches nobody.
  bus.emit("once", nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(EventBus, AWindowHoldsABoundedNumberOfPageListeners) {
  EventBus bus;
  // The limit counts a window's page listeners across all events. After "tick" fills main's share,
  // "other" is refused for main too, and a refusal returns 0.
  for (std::size_t i = 0; i < EventBus::kMaxPageListeners; ++i) ASSERT_NE(bus.listen_page("tick", "main", 1), 0u);
  EXPECT_EQ(bus.listen_page("tick", "main", 1), 0u);
  EXPECT_EQ(bus.listen_page("other", "main", 1), 0u);
  EXPECT_NE(bus.listen_page("tick", "second", 1), 0u);  // another window's own share
  EXPECT_NE(bus.listen_native("tick", [](const Json&) {}), 0u);
  // The first page listener here got id 1, so unlistening it frees one place for main.
  ASSERT_TRUE(bus.unlisten("tick", 1));
  EXPECT_NE(bus.listen_page("tick", "main", 1), 0u);  // a freed place can be taken again
}

TEST(EventName, AllowsTheShellsCharacterSet) {
  for (const char* ok :
       {"admob://initialized", "a", "brevino:video-saved", "x_y/z", brevino::shell::link::kWindowStateEvent})
    EXPECT_TRUE(valid_event_name(ok)) << ok;
  // The empty name, a space, a dot, a quote, the non-ASCII name and a line break are all refused.
  for (const char* bad : {"", "a b", "a.b", "a\"b", "é", "a\nb"}) EXPECT_FALSE(valid_event_name(bad)) << bad;
  // A 257-character name is over the length limit even though every character is allowed.
  EXPECT_FALSE(valid_event_name(std::string(257, 'a')));
}

}  // namespace
