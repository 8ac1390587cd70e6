/*
 * Runs the three credential commands against the desktop Secret Service through libsecret, one
 * process-wide KeyringQueue deciding order and time limits. SecretStore carries out each keyring
 * step asynchronously. `open` chains a session-bus check, a bus query for an owner or an
 * activatable secrets service, fetching the service, and checking that the default collection
 * exists and is unlocked. list, store and clear pass `service_`, which only `on_service` sets, so
 * `open` must have reached that step first. Each step hands a heap `Call` through GIO's user data;
 * every callback takes it back, then either finishes or releases it to the next call.
 */
#include "app/credentials.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

#include "app/credential_args.hpp"
#include "app/keyring_queue.hpp"
#include "app/quit.hpp"
#include "shell/gobject_ptr.hpp"

namespace brevino::app {

namespace {

using shell::adopt;
using shell::GErrorPtr;
using shell::GObjectPtr;

// Bus name that is asked for an owner and, failing that, looked for among the activatable names.
constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kLabel = "Brevino sign-in";

// Built once on first use. It has one string attribute, "device", and the value-initialised
// remaining attribute slots end the list. Because the flags are SECRET_SCHEMA_NONE, libsecret also
// matches the schema name, so searches only see items stored with this schema.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema built{};
    built.name = "com.brevino.player.SignIn";
    built.flags = SECRET_SCHEMA_NONE;
    built.attributes[0].name = "device";
    built.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return built;
  }();
  return &s;
}

// Takes ownership of `raw` and frees it on return, after the message has been copied into the
// result. A null error, such as a finish call that returned null without setting one, yields
// "unknown error".
std::string message_of(GError* raw) {
  GErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

// Deleters that let the GLib and libsecret references below be released by unique_ptr on every
// return path.
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Attributes that select items of ours: of one device, or all of them.
HashTablePtr attributes(const std::string* device_id) {
  // Keys are string literals, so they get no free function; values are g_strdup copies that the
  // table frees with g_free. With a null id the table stays empty and matches every item of the
  // schema.
  HashTablePtr attrs(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
  if (device_id) g_hash_table_insert(attrs.get(), const_cast<char*>("device"), g_strdup(device_id->c_str()));
  return attrs;
}

// Only a bus that is already there: asking GIO for one without an address would
// start a new bus for the display.
bool session_bus_known() {
  // A non-empty address means a bus is configured. Otherwise the per-user socket "bus" under the
  // runtime directory is looked for, and only its existence counts.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  shell::GCharPtr path(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  return g_file_test(path.get(), G_FILE_TEST_EXISTS);
}

// The Secret Service on the session bus. Each call is one step of the queue; the step
// in flight has the cancellable.
class SecretStore final : public KeyringStore {
 public:
  // Without a bus, `done` is called before `open` returns, so the caller must accept a synchronous
  // completion here.
  void open(std::function<void(Status)> done) override {
    if (!session_bus_known()) return done(make_error("no session bus"));
    g_bus_get(G_BUS_TYPE_SESSION, begin(), &SecretStore::on_bus, new Call<Status>{this, std::move(done)});
  }

  // SECRET_SEARCH_ALL returns every match rather than the first. LOAD_SECRETS fetches the secrets
  // with the items, so `on_listed` can read them without a further round trip.
  void list(std::function<void(Result<std::vector<KeyringItem>>)> done) override {
    auto attrs = attributes(nullptr);
    secret_service_search(service_.get(), schema(), attrs.get(),
                          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), begin(),
                          &SecretStore::on_listed, new Call<Result<std::vector<KeyringItem>>>{this, std::move(done)});
  }

  // Length -1 makes libsecret measure the text up to its first NUL. Storing with the same
  // attributes as an existing item updates that item rather than adding a second one.
  void store(const std::string& device_id, const std::string& secret, std::function<void(Status)> done) override {
    auto attrs = attributes(&device_id);
    SecretValuePtr value(secret_value_new(secret.c_str(), -1, "text/plain"));
    secret_service_store(service_.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, kLabel, value.get(), begin(),
                         &SecretStore::on_stored, new Call<Status>{this, std::move(done)});
  }

  // Removes every item whose attributes match this schema and device id.
  void clear(const std::string& device_id, std::function<void(Status)> done) override {
    auto attrs = attributes(&device_id);
    secret_service_clear(service_.get(), schema(), attrs.get(), begin(), &SecretStore::on_cleared,
                         new Call<Status>{this, std::move(done)});
  }

  // Reaches only the cancellable of the latest `begin`. The cancelled call's callback still runs,
  // typically with a cancellation error, and still calls `done`.
  void cancel() override {
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
  }

 private:
  // Per-call state passed as GIO user data: the store whose fields the static callbacks use, and
  // the completion to call once.
  template <typename T>
  struct Call {
    SecretStore* store;
    std::function<void(T)> done;
  };
  // Every callback calls this first. The Call is then freed on any early return, unless it is
  // released into the next asynchronous call.
  template <typename T>
  static std::unique_ptr<Call<T>> take(gpointer data) {
    return std::unique_ptr<Call<T>>(static_cast<Call<T>*>(data));
  }

  // A fresh cancellable for the step that starts now.
  GCancellable* begin() {
    cancellable_ = adopt(g_cancellable_new());
    return cancellable_.get();
  }

  // The later steps of `open` do not call `begin`; each reads the store's current cancellable, so
  // one `cancel` stops whichever sub-step is running.
  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto bus = adopt(g_bus_get_finish(result, &raw));
    if (!bus) return call->done(make_error(message_of(raw)));
    GCancellable* cancellable = call->store->cancellable_.get();
    // GDBus checks the reply against "(b)" and fails the call otherwise, so the g_variant_get in
    // `on_owner` can rely on the shape.
    g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &SecretStore::on_owner, call.release());
  }

  // A running owner goes straight to `get_service`. Otherwise the service may still be started by
  // the bus, so the activatable names are fetched.
  static void on_owner(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto* bus = G_DBUS_CONNECTION(source);
    VariantPtr answer(g_dbus_connection_call_finish(bus, result, &raw));
    if (!answer) return call->done(make_error(message_of(raw)));
    gboolean owned = FALSE;
    g_variant_get(answer.get(), "(b)", &owned);
    if (owned) return get_service(std::move(call));
    GCancellable* cancellable = call->store->cancellable_.get();
    // ListActivatableNames takes no arguments, hence the null parameters.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable, &SecretStore::on_activatable, call.release());
  }

  // "&s" borrows each name from the reply without copying, and the loop stops at the first match.
  // A service that is neither running nor activatable refuses the open.
  static void on_activatable(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    VariantPtr names(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    if (!names) return call->done(make_error(message_of(raw)));
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    bool found = false;
    g_variant_get(names.get(), "(as)", &iter);
    while (!found && g_variant_iter_loop(iter, "&s", &name)) found = g_strcmp0(name, kSecretsName) == 0;
    g_variant_iter_free(iter);
    if (!found) return call->done(make_error("no secrets service"));
    get_service(std::move(call));
  }

  static void get_service(std::unique_ptr<Call<Status>> call) {
    GCancellable* cancellable = call->store->cancellable_.get();
    secret_service_get(SECRET_SERVICE_NONE, cancellable, &SecretStore::on_service, call.release());
  }

  // Both the error and a null result are checked. `service_` is kept before the collection check,
  // so it is set even when that check then fails.
  static void on_service(GObject*, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto service = adopt(secret_service_get_finish(result, &raw));
    if (raw || !service) return call->done(make_error(message_of(raw)));
    SecretService* s = service.get();
    call->store->service_ = std::move(service);
    GCancellable* cancellable = call->store->cancellable_.get();
    // SECRET_COLLECTION_NONE looks the collection up without loading its items.
    secret_collection_for_alias(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable,
                                &SecretStore::on_collection, call.release());
  }

  // A null collection without an error means the default alias names nothing. Only a present,
  // unlocked collection gives ok_status.
  static void on_collection(GObject*, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto collection = adopt(secret_collection_for_alias_finish(result, &raw));
    if (raw) return call->done(make_error(message_of(raw)));
    // A missing or locked collection would need a prompt: not usable without a person.
    if (!collection) return call->done(make_error("no default collection"));
    if (secret_collection_get_locked(collection.get()))
      return call->done(make_error("the default collection is locked"));
    call->done(ok_status());
  }

  // Builds one KeyringItem per found item. A missing "device" attribute gives an empty id and a
  // missing secret gives empty text, so the queue always receives a full list. An empty search
  // yields an empty vector.
  static void on_listed(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Result<std::vector<KeyringItem>>>(data);
    GError* raw = nullptr;
    GList* found = secret_service_search_finish(SECRET_SERVICE(source), result, &raw);
    if (raw) return call->done(make_error(message_of(raw)));
    std::vector<KeyringItem> items;
    for (GList* l = found; l; l = l->next) {
      auto* item = SECRET_ITEM(l->data);
      // `device` points into `attrs`, so it is used only within this iteration.
      HashTablePtr attrs(secret_item_get_attributes(item));
      const auto* device = static_cast<const char*>(g_hash_table_lookup(attrs.get(), "device"));
      SecretValuePtr value(secret_item_get_secret(item));
      gsize length = 0;
      const gchar* text = value ? secret_value_get(value.get(), &length) : nullptr;
      // Length-counted construction keeps the secret's bytes exactly as returned, not cut at a
      // NUL.
      items.push_back({device ? device : "", text ? std::string(text, length) : std::string()});
    }
    g_list_free_full(found, g_object_unref);
    call->done(std::move(items));
  }

  static void on_stored(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    if (!secret_service_store_finish(SECRET_SERVICE(source), result, &raw))
      return call->done(make_error(message_of(raw)));
    call->done(ok_status());
  }

  // The finish result tells whether anything was removed, so it is ignored. Only an error fails,
  // which makes clearing an id with no item a success.
  static void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    secret_service_clear_finish(SECRET_SERVICE(source), result, &raw);
    if (raw) return call->done(make_error(message_of(raw)));
    call->done(ok_status());
  }

  GObjectPtr<SecretService> service_;
  GObjectPtr<GCancellable> cancellable_;
};

// A main-loop timer; stopping it after it ran is harmless.
std::function<void()> main_loop_timer(std::int64_t ms, std::function<void()> task) {
  // The returned canceller captures this shared_ptr, keeping the GSource alive for as long as the
  // canceller exists. The callback returns G_SOURCE_REMOVE, so the task runs at most once. The
  // heap copy of the task is deleted when the source is destroyed, whether after running or by the
  // canceller. The source is attached to the default main context.
  std::shared_ptr<GSource> source(g_timeout_source_new(static_cast<guint>(ms)), g_source_unref);
  g_source_set_callback(
      source.get(),
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(source.get(), nullptr);
  return [source] { g_source_destroy(source.get()); };
}

// One queue for the process; it lives as long as the process.
KeyringQueue& queue() {
  // Created on the first credential command with default Limits; a function-local static
  // initialises once.
  static auto* q = new KeyringQueue(std::make_unique<SecretStore>(), &main_loop_timer, KeyringQueue::Limits{});
  return *q;
}

}  // namespace

// Validation order: command name, then device id, then tokens, which only a write needs. Once the
// name matches it returns true even on rejection, so `application_commands` passes the invocation
// no further.
bool credentials(shell::Invocation& inv) {
  const auto name = inv.command();
  if (name != "credentials_read" && name != "credentials_write" && name != "credentials_delete") return false;
  auto id = device_id_of(inv.args());
  if (!id) {
    inv.reject(id.error().message);
    return true;
  }
  // The responder is copied into the answer, so the queue can resolve the invocation long after
  // this function has returned.
  const shell::Responder responder = inv.responder();
  Answer answer = [responder](Result<nlohmann::json> r) {
    if (r)
      responder.resolve(std::move(*r));
    else
      responder.reject(r.error().message);
  };
  if (name == "credentials_read") {
    queue().read(std::move(*id), std::move(answer));
  } else if (name == "credentials_delete") {
    queue().remove(std::move(*id), std::move(answer));
  } else {
    auto given = tokens_of(inv.args());
    if (!given) {
      inv.reject(given.error().message);
      return true;
    }
    queue().write(std::move(*id), std::move(*given), std::move(answer));
  }
  return true;
}

// Short-circuit: `credentials` runs only when `quit` declines. False from both means the command
// is not handled.
bool application_commands(shell::Invocation& invocation) { return quit(invocation) || credentials(invocation); }

}  // namespace brevino::app
