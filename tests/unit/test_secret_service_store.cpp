// The Secret Service store against a real headless keyring on a private bus of its own:
// a healthy collection, a locked one, and one that locks between the opening's check and
// the step. A monitor on the bus sees every call made to a prompt object.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "keyring/secret_service_store.hpp"
#include "shell/core/gobject_ptr.hpp"

using namespace brevino;
using keyring::ActStatus;
using keyring::KeyringItem;
using keyring::KeyringStore;
using shell::adopt;
using shell::GCharPtr;
using shell::GErrorPtr;
using shell::GObjectPtr;

namespace {

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kPrompt = "org.freedesktop.Secret.Prompt";
constexpr const char* kLocked = "the default collection is locked";
const std::string kId = "0123456789abcdef0123456789abcdef";

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Runs the main loop until `start`'s answer comes (or a guard of 30 s, a hung step).
template <typename T>
std::optional<T> answer_of(const std::function<void(std::function<void(T)>)>& start) {
  std::optional<T> out;
  auto* loop = g_main_loop_new(nullptr, FALSE);
  start([&out, loop](T v) {
    out.emplace(std::move(v));
    g_main_loop_quit(loop);
  });
  if (!out) {
    const guint guard = g_timeout_add_seconds(
        30,
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    if (out) g_source_remove(guard);
  }
  g_main_loop_unref(loop);
  return out;
}

// Every method call made to a prompt object on the bus, by its member name, as a monitor
// connection of its own sees them.
class PromptCalls {
 public:
  explicit PromptCalls(const char* address) {
    GError* raw = nullptr;
    connection_ = adopt(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    GErrorPtr error(raw);
    if (!connection_) throw std::runtime_error(error ? error->message : "no monitor connection");
    g_dbus_connection_add_filter(connection_.get(), &PromptCalls::filter, this, nullptr);
    const gchar* rules[] = {"type='method_call',interface='org.freedesktop.Secret.Prompt'", nullptr};
    VariantPtr done(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
        "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    error.reset(raw);
    if (!done) throw std::runtime_error(error ? error->message : "not a monitor");
  }
  ~PromptCalls() {
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }

  // The calls so far: a marker sent on `bus` after them comes to the monitor after them
  // (one sender's messages keep their order), so none is still on its way.
  std::vector<std::string> seen(GDBusConnection* bus) {
    const std::string marker = "Marker" + std::to_string(++markers_);
    VariantPtr ignored(g_dbus_connection_call_sync(bus, kSecrets, "/org/freedesktop/secrets", kPrompt, marker.c_str(),
                                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (!members_.empty() && members_.back() == marker) {
          std::vector<std::string> out(members_.begin(), members_.end() - 1);
          std::erase_if(out, [](const std::string& m) { return m.starts_with("Marker"); });
          return out;
        }
      }
      g_usleep(10'000);
    }
    throw std::runtime_error("the monitor never saw its marker");
  }

 private:
  // On GDBus's own thread. A monitor must not answer what it sees: every call is dropped.
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    auto* self = static_cast<PromptCalls*>(data);
    if (g_strcmp0(g_dbus_message_get_interface(message), kPrompt) == 0) {
      std::lock_guard lock(self->mutex_);
      self->members_.emplace_back(g_dbus_message_get_member(message));
    }
    g_object_unref(message);
    return nullptr;
  }

  GObjectPtr<GDBusConnection> connection_;
  std::mutex mutex_;
  std::vector<std::string> members_;
  int markers_ = 0;
};

struct SecretStoreTest : ::testing::Test {
  GCharPtr home;
  GObjectPtr<GTestDBus> bus_daemon;
  GObjectPtr<GDBusConnection> bus;
  std::unique_ptr<PromptCalls> prompts;
  std::unique_ptr<KeyringStore> store;
  guint32 keyring_pid = 0;

  void SetUp() override {
    home.reset(g_dir_make_tmp("brevino-keyring-XXXXXX", nullptr));
    ASSERT_TRUE(home);
    bus_daemon = adopt(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus_daemon.get());  // sets DBUS_SESSION_BUS_ADDRESS for this process
    ASSERT_TRUE(unlock_with_password()) << "gnome-keyring-daemon could not be started";
    bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(bus);
    // The daemon returns before it owns its name on the bus.
    for (int i = 0; i < 600 && !keyring_pid; ++i) {
      VariantPtr pid(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                 g_variant_new("(s)", kSecrets), G_VARIANT_TYPE("(u)"),
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
      if (pid)
        g_variant_get(pid.get(), "(u)", &keyring_pid);
      else
        g_usleep(50'000);
    }
    ASSERT_NE(keyring_pid, 0u) << "the keyring daemon never took its name on the bus";
    prompts = std::make_unique<PromptCalls>(g_test_dbus_get_bus_address(bus_daemon.get()));
    store = keyring::secret_service_store();
  }

  void TearDown() override {
    store.reset();
    prompts.reset();
    if (keyring_pid) kill(static_cast<pid_t>(keyring_pid), SIGTERM);
    bus.reset();
    if (bus_daemon) g_test_dbus_stop(bus_daemon.get());
    bus_daemon.reset();
    if (home) {
      GCharPtr command(g_strdup_printf("rm -rf '%s'", home.get()));
      EXPECT_EQ(system(command.get()), 0);
    }
  }

  // Starts the daemon with the login collection unlocked, as a session's login does.
  bool unlock_with_password() {
    const std::string root = home.get();
    for (const char* dir : {"/data", "/runtime"})
      if (g_mkdir_with_parents((root + dir).c_str(), 0700) != 0) return false;
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "HOME", root.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_RUNTIME_DIR", (root + "/runtime").c_str(), TRUE);
    const gchar* argv[] = {"sh", "-c", "printf %s PASS | gnome-keyring-daemon --unlock --components=secrets >/dev/null",
                           nullptr};
    gint status = 0;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  nullptr, nullptr, &status, nullptr);
    g_strfreev(env);
    return ran && g_spawn_check_wait_status(status, nullptr);
  }

  // Unlocks the collection with its password, as the desktop's login does: no prompt
  // (gnome-keyring's own call for it, in a plain session of the test's connection).
  bool unlock() {
    VariantPtr opened(
        g_dbus_connection_call_sync(bus.get(), kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                    "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                    G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    if (!opened) return false;
    const gchar* session = nullptr;
    VariantPtr output;
    {
      GVariant* out = nullptr;
      g_variant_get(opened.get(), "(v&o)", &out, &session);
      output.reset(out);
    }
    auto bytes = [](const char* text) { return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text, strlen(text), 1); };
    const std::string collection = default_collection();
    VariantPtr done(g_dbus_connection_call_sync(
        bus.get(), kSecrets, "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
        "UnlockWithMasterPassword",
        g_variant_new("(o(o@ay@ays))", collection.c_str(), session, bytes(""), bytes("PASS"), "text/plain"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    return done != nullptr;
  }

  std::string default_collection() {
    VariantPtr path(g_dbus_connection_call_sync(
        bus.get(), kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
        g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    const gchar* p = nullptr;
    if (path) g_variant_get(path.get(), "(&o)", &p);
    return p ? p : "";
  }

  // Locks the collection as the desktop does (a screen lock, a time-out): no prompt.
  void lock() {
    const std::string collection = default_collection();
    ASSERT_FALSE(collection.empty());
    ASSERT_NE(collection, "/");
    const gchar* paths[] = {collection.c_str(), nullptr};
    VariantPtr done(g_dbus_connection_call_sync(bus.get(), kSecrets, "/org/freedesktop/secrets",
                                                "org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", paths),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    ASSERT_TRUE(done);
  }

  std::optional<Status> open() {
    return answer_of<Status>([this](auto done) { store->open(std::move(done)); });
  }
  std::optional<ActStatus> put(const std::string& secret) {
    return answer_of<ActStatus>([this, &secret](auto done) { store->store(kId, secret, std::move(done)); });
  }
  std::optional<ActStatus> clear() {
    return answer_of<ActStatus>([this](auto done) { store->clear(kId, std::move(done)); });
  }
  std::optional<Result<std::vector<KeyringItem>>> list() {
    return answer_of<Result<std::vector<KeyringItem>>>([this](auto done) { store->list(std::move(done)); });
  }
  // What the keyring holds of ours: a device id and its secret, one a line.
  std::string held() {
    const auto items = list();
    if (!items) return "no answer";
    if (!*items) return "refused: " + items->error().message;
    std::string out;
    for (const auto& item : **items) out += item.device_id + "=" + item.secret + "\n";
    return out;
  }
};

TEST_F(SecretStoreTest, AHealthyCollectionKeepsReplacesAndRemovesTheItemOfADevice) {
  ASSERT_TRUE(open().value_or(make_error("no answer")));
  EXPECT_EQ(held(), "");
  for (const char* secret : {"one", "two"}) {
    auto stored = put(secret);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored) << stored->error().message;
  }
  EXPECT_EQ(held(), kId + "=two\n");
  auto cleared = clear();
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(*cleared) << cleared->error().message;
  EXPECT_EQ(held(), "");
  EXPECT_EQ(prompts->seen(bus.get()), std::vector<std::string>{});
}

TEST_F(SecretStoreTest, ALockedCollectionIsRefusedAtTheOpeningWhetherKeptOrNew) {
  ASSERT_TRUE(open().value_or(make_error("no answer")));
  lock();
  auto kept = open();  // the collection kept from before is asked again
  ASSERT_TRUE(kept);
  ASSERT_FALSE(*kept);
  EXPECT_EQ(kept->error().message, kLocked);
  store = keyring::secret_service_store();  // and one opened afresh
  auto fresh = open();
  ASSERT_TRUE(fresh);
  ASSERT_FALSE(*fresh);
  EXPECT_EQ(fresh->error().message, kLocked);
  EXPECT_EQ(prompts->seen(bus.get()), std::vector<std::string>{});
}

// The race the opening's check cannot close: the collection locks after it. Each step
// is refused as locked, shows no prompt, and leaves what the keyring held.
TEST_F(SecretStoreTest, ACollectionThatLocksAfterTheCheckRefusesEachStepAsLockedWithoutAPrompt) {
  using Step = std::function<std::optional<Result<Unit, keyring::ActError>>(SecretStoreTest&)>;
  const struct {
    const char* name;
    Step step;
    bool acts;
    std::vector<std::string> prompt_calls;  // made on the bus by the step
  } cases[] = {
      // The daemon answers the item's creation with an unlock prompt: dismissed unshown.
      {"store", [](SecretStoreTest& t) { return t.put("new"); }, true, {"Dismiss"}},
      // The item is found locked: nothing is deleted, so the daemon makes no prompt.
      {"clear", [](SecretStoreTest& t) { return t.clear(); }, true, {}},
      {"list",
       [](SecretStoreTest& t) -> std::optional<ActStatus> {
         auto items = t.list();
         if (!items) return std::nullopt;
         if (*items) return ActStatus(Unit{});
         return ActStatus(make_error(items->error().message));
       },
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = keyring::secret_service_store();
    ASSERT_TRUE(open().value_or(make_error("no answer")));
    ASSERT_TRUE(put("old").value_or(keyring::ActError(make_error("no answer"))));
    ASSERT_TRUE(open().value_or(make_error("no answer")));  // checked: unlocked
    lock();
    const auto before = prompts->seen(bus.get()).size();
    auto refused = c.step(*this);
    ASSERT_TRUE(refused) << "no answer";
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().message, kLocked);
    EXPECT_EQ(refused->error().untouched, c.acts);
    // Nothing asked anyone: no prompt was shown (Prompt), one the daemon made was dropped.
    const auto calls = prompts->seen(bus.get());
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              c.prompt_calls);
    // Refused from now on, until the desktop unlocks it; then it holds what it held.
    auto again = open();
    ASSERT_TRUE(again);
    ASSERT_FALSE(*again);
    EXPECT_EQ(again->error().message, kLocked);
    ASSERT_TRUE(unlock());
    ASSERT_TRUE(open().value_or(make_error("no answer")));
    EXPECT_EQ(held(), kId + "=old\n");
  }
}

}  // namespace
