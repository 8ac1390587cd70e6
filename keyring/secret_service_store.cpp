#include "keyring/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/gobject_ptr.hpp"

namespace brevino::keyring {

namespace {

using shell::adopt;
using shell::GCharPtr;
using shell::GErrorPtr;
using shell::GObjectPtr;
using shell::retain;

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kLabel = "Brevino sign-in";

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

std::string message_of(GError* raw) {
  GErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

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
  HashTablePtr attrs(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
  if (device_id) g_hash_table_insert(attrs.get(), const_cast<char*>("device"), g_strdup(device_id->c_str()));
  return attrs;
}

constexpr const char* kLocked = "the default collection is locked";

GQuark prompt_refused_quark() { return g_quark_from_static_string("brevino-keyring-prompt-refused"); }

// A step the daemon answered with a prompt, or with its own "locked" error: the collection
// locked after it was checked.
bool locked_error(const GError* error) {
  return error && (g_error_matches(error, prompt_refused_quark(), 1) ||
                   g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED));
}

std::string message_or_locked(GError* raw) {
  GErrorPtr error(raw);
  if (locked_error(error.get())) return kLocked;
  return error ? error->message : "unknown error";
}

// Our service type: every prompt the daemon hands back (to unlock a collection that locked
// after it was checked, or to create a default one gone meanwhile) is dismissed, never
// shown, and the step fails as locked. libsecret performs every prompt through these,
// whatever the call.
struct BrevinoNoPromptService {
  SecretService parent;
};
struct BrevinoNoPromptServiceClass {
  SecretServiceClass parent_class;
};

GType brevino_no_prompt_service_get_type();
G_DEFINE_TYPE(BrevinoNoPromptService, brevino_no_prompt_service, SECRET_TYPE_SERVICE)

void brevino_no_prompt_service_init(BrevinoNoPromptService*) {}

GVariant* refuse_prompt_sync(SecretService*, SecretPrompt* prompt, GCancellable*, const GVariantType*, GError** error) {
  VariantPtr dismissed(
      g_dbus_proxy_call_sync(G_DBUS_PROXY(prompt), "Dismiss", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  g_set_error_literal(error, prompt_refused_quark(), 1, kLocked);
  return nullptr;
}

void on_prompt_dismissed(GObject* source, GAsyncResult* result, gpointer data) {
  GObjectPtr<GTask> task(G_TASK(data));
  GError* raw = nullptr;
  VariantPtr dismissed(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &raw));
  GErrorPtr ignored(raw);  // a prompt already gone is as good as dismissed
  g_task_return_new_error(task.get(), prompt_refused_quark(), 1, "%s", kLocked);
}

// Dismissed without a cancellable: a step given up still leaves no prompt behind.
void refuse_prompt_async(SecretService* self, SecretPrompt* prompt, const GVariantType*, GCancellable*,
                         GAsyncReadyCallback callback, gpointer user_data) {
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_prompt_dismissed,
                    task);
}

GVariant* refuse_prompt_finish(SecretService*, GAsyncResult* result, GError** error) {
  return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void brevino_no_prompt_service_class_init(BrevinoNoPromptServiceClass* klass) {
  klass->parent_class.prompt_sync = &refuse_prompt_sync;
  klass->parent_class.prompt_async = &refuse_prompt_async;
  klass->parent_class.prompt_finish = &refuse_prompt_finish;
}

std::string owner_of(SecretService* service) {
  GCharPtr owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service)));
  return owner ? owner.get() : "";
}

// Each call is one step of the queue; the step in flight has the cancellable.
class SecretStore final : public KeyringStore {
 public:
  void open(std::function<void(Status)> done) override {
    auto call = start<Status>(std::move(done));
    if (usable_ && kept_still_valid()) return check_collection(std::move(call));
    open_afresh(std::move(call));
  }

  void list(std::function<void(Result<std::vector<KeyringItem>>)> done) override {
    auto call = start<Result<std::vector<KeyringItem>>>(std::move(done));
    auto attrs = attributes(nullptr);
    GCancellable* cancellable = call->cancellable.get();
    secret_service_search(service_.get(), schema(), attrs.get(),
                          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable,
                          &SecretStore::on_listed, call.release());
  }

  void store(const std::string& device_id, const std::string& secret, std::function<void(ActStatus)> done) override {
    auto call = start<ActStatus>(std::move(done));
    auto attrs = attributes(&device_id);
    SecretValuePtr value(secret_value_new(secret.c_str(), -1, "text/plain"));
    GCancellable* cancellable = call->cancellable.get();
    secret_service_store(service_.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, kLabel, value.get(),
                         cancellable, &SecretStore::on_stored, call.release());
  }

  // The items of the id, locked ones too: one that is locked cannot be removed without an
  // unlock, so the removal is refused rather than leaving it behind unsaid.
  void clear(const std::string& device_id, std::function<void(ActStatus)> done) override {
    auto call = start<ActStatus>(std::move(done));
    auto attrs = attributes(&device_id);
    GCancellable* cancellable = call->cancellable.get();
    secret_service_search(service_.get(), schema(), attrs.get(), SECRET_SEARCH_ALL, cancellable,
                          &SecretStore::on_clear_found, call.release());
  }

  // A keyring that did not answer in time is opened afresh next time.
  void cancel() override {
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    forget();
  }

 private:
  template <typename T>
  struct Call {
    SecretStore* store;
    std::function<void(T)> done;
    GObjectPtr<GCancellable> cancellable;
    // A step given up no longer changes what the store keeps.
    bool current() const { return !g_cancellable_is_cancelled(cancellable.get()); }
    // A failed step leaves nothing kept: the next command opens the keyring afresh.
    void fail(std::string why) {
      if (current()) store->forget();
      done(T(make_error(std::move(why))));
    }
    // A store or clear refused before it acted: the keyring holds what it held.
    void refuse(std::string why) {
      if (current()) store->forget();
      done(T(ActError(make_error(std::move(why)), true)));
    }
  };
  template <typename T>
  static std::unique_ptr<Call<T>> take(gpointer data) {
    return std::unique_ptr<Call<T>>(static_cast<Call<T>*>(data));
  }

  // The call of the step that starts now, with a fresh cancellable.
  template <typename T>
  std::unique_ptr<Call<T>> start(std::function<void(T)> done) {
    cancellable_ = adopt(g_cancellable_new());
    return std::unique_ptr<Call<T>>(new Call<T>{this, std::move(done), retain(cancellable_.get())});
  }

  static void open_afresh(std::unique_ptr<Call<Status>> call) {
    call->store->forget();
    if (!session_bus_known()) return call->done(make_error("no session bus"));
    GCancellable* cancellable = call->cancellable.get();
    g_bus_get(G_BUS_TYPE_SESSION, cancellable, &SecretStore::on_bus, call.release());
  }

  void forget() {
    usable_ = false;
    collection_.reset();
    service_.reset();
    owner_.clear();
  }

  // The service kept is still the one on the bus: same connection, same owner.
  bool kept_still_valid() const {
    if (!service_ || !collection_ || owner_.empty()) return false;
    if (g_dbus_connection_is_closed(g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get())))) return false;
    return owner_of(service_.get()) == owner_;
  }

  // Asks the kept collection whether it is locked now: a lock since the last command
  // must not turn a store into an unlock prompt.
  void check_collection(std::unique_ptr<Call<Status>> call) {
    GCancellable* cancellable = call->cancellable.get();
    g_dbus_proxy_call(G_DBUS_PROXY(collection_.get()), "org.freedesktop.DBus.Properties.Get",
                      g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_DBUS_CALL_FLAGS_NONE, -1,
                      cancellable, &SecretStore::on_locked_state, call.release());
  }

  static void on_locked_state(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    VariantPtr answer(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &raw));
    GErrorPtr error(raw);
    // Gone (a collection removed, a service restarted): the whole way again.
    if (!answer)
      return call->current() ? open_afresh(std::move(call)) : call->done(make_error(message_of(error.release())));
    VariantPtr boxed;
    {
      GVariant* inner = nullptr;
      g_variant_get(answer.get(), "(v)", &inner);
      boxed.reset(inner);
    }
    if (!g_variant_is_of_type(boxed.get(), G_VARIANT_TYPE_BOOLEAN)) return call->fail("an unreadable locked state");
    if (g_variant_get_boolean(boxed.get())) return call->fail(kLocked);
    call->done(ok_status());
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto bus = adopt(g_bus_get_finish(result, &raw));
    if (!bus) return call->fail(message_of(raw));
    GCancellable* cancellable = call->cancellable.get();
    g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &SecretStore::on_owner, call.release());
  }

  static void on_owner(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto* bus = G_DBUS_CONNECTION(source);
    VariantPtr answer(g_dbus_connection_call_finish(bus, result, &raw));
    if (!answer) return call->fail(message_of(raw));
    gboolean owned = FALSE;
    g_variant_get(answer.get(), "(b)", &owned);
    if (owned) return open_service(std::move(call));
    GCancellable* cancellable = call->cancellable.get();
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable, &SecretStore::on_activatable, call.release());
  }

  static void on_activatable(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    VariantPtr names(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    if (!names) return call->fail(message_of(raw));
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    bool found = false;
    g_variant_get(names.get(), "(as)", &iter);
    while (!found && g_variant_iter_loop(iter, "&s", &name)) found = g_strcmp0(name, kSecretsName) == 0;
    g_variant_iter_free(iter);
    if (!found) return call->fail("no secrets service");
    open_service(std::move(call));
  }

  // A service object of our own (not the process-wide one), so that keeping or dropping
  // it is ours to decide, and of our type, so that it never shows a prompt.
  static void open_service(std::unique_ptr<Call<Status>> call) {
    GCancellable* cancellable = call->cancellable.get();
    secret_service_open(brevino_no_prompt_service_get_type(), nullptr, SECRET_SERVICE_NONE, cancellable,
                        &SecretStore::on_service, call.release());
  }

  static void on_service(GObject*, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto service = adopt(secret_service_open_finish(result, &raw));
    if (raw || !service) return call->fail(message_of(raw));
    if (!call->current()) return call->done(make_error("given up"));
    SecretService* s = service.get();
    call->store->service_ = std::move(service);
    GCancellable* cancellable = call->cancellable.get();
    secret_collection_for_alias(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable,
                                &SecretStore::on_collection, call.release());
  }

  static void on_collection(GObject*, GAsyncResult* result, gpointer data) {
    auto call = take<Status>(data);
    GError* raw = nullptr;
    auto collection = adopt(secret_collection_for_alias_finish(result, &raw));
    if (raw) return call->fail(message_of(raw));
    // A missing or locked collection would need a prompt: not usable without a person.
    if (!collection) return call->fail("no default collection");
    if (secret_collection_get_locked(collection.get())) return call->fail(kLocked);
    if (!call->current()) return call->done(make_error("given up"));
    SecretStore& self = *call->store;
    self.collection_ = std::move(collection);
    self.owner_ = owner_of(self.service_.get());
    self.usable_ = true;
    call->done(ok_status());
  }

  static void on_listed(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<Result<std::vector<KeyringItem>>>(data);
    GError* raw = nullptr;
    GList* found = secret_service_search_finish(SECRET_SERVICE(source), result, &raw);
    if (raw) return call->fail(message_or_locked(raw));
    std::vector<KeyringItem> items;
    bool locked = false;
    for (GList* l = found; l; l = l->next) {
      auto* item = SECRET_ITEM(l->data);
      HashTablePtr attrs(secret_item_get_attributes(item));
      const auto* device = static_cast<const char*>(g_hash_table_lookup(attrs.get(), "device"));
      SecretValuePtr value(secret_item_get_secret(item));
      // An item whose secret was not given (it locked before its secret was read) holds
      // what nobody can tell without an unlock: not an empty secret.
      locked = locked || secret_item_get_locked(item) || !value;
      gsize length = 0;
      const gchar* text = value ? secret_value_get(value.get(), &length) : nullptr;
      items.push_back({device ? device : "", text ? std::string(text, length) : std::string()});
    }
    g_list_free_full(found, g_object_unref);
    if (locked) return call->fail(kLocked);
    call->done(std::move(items));
  }

  static void on_stored(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<ActStatus>(data);
    GError* raw = nullptr;
    if (!secret_service_store_finish(SECRET_SERVICE(source), result, &raw)) {
      GErrorPtr error(raw);
      if (locked_error(error.get())) return call->refuse(kLocked);
      return call->fail(message_of(error.release()));
    }
    call->done(ActStatus(Unit{}));
  }

  // What is left of a removal: the items still to delete, one after the other.
  struct Removal {
    std::unique_ptr<Call<ActStatus>> call;
    std::vector<GObjectPtr<SecretItem>> items;
    bool removed_any = false;
  };

  static void on_clear_found(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = take<ActStatus>(data);
    GError* raw = nullptr;
    GList* found = secret_service_search_finish(SECRET_SERVICE(source), result, &raw);
    if (raw) return call->fail(message_or_locked(raw));
    auto removal = std::make_unique<Removal>();
    bool locked = false;
    for (GList* l = found; l; l = l->next) {
      auto item = adopt(SECRET_ITEM(l->data));
      locked = locked || secret_item_get_locked(item.get());
      removal->items.push_back(std::move(item));
    }
    g_list_free(found);
    if (locked) return call->refuse(kLocked);
    removal->call = std::move(call);
    delete_next(std::move(removal));
  }

  static void delete_next(std::unique_ptr<Removal> removal) {
    if (removal->items.empty()) return removal->call->done(ActStatus(Unit{}));
    SecretItem* item = removal->items.back().get();
    GCancellable* cancellable = removal->call->cancellable.get();
    secret_item_delete(item, cancellable, &SecretStore::on_deleted, removal.release());
  }

  static void on_deleted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
    GError* raw = nullptr;
    if (!secret_item_delete_finish(SECRET_ITEM(source), result, &raw)) {
      GErrorPtr error(raw);
      // One removed meanwhile by someone else is gone as asked.
      const bool gone = g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                        g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT);
      if (!gone && locked_error(error.get()) && !removal->removed_any) return removal->call->refuse(kLocked);
      if (!gone) return removal->call->fail(message_or_locked(error.release()));
    } else {
      removal->removed_any = true;
    }
    removal->items.pop_back();
    delete_next(std::move(removal));
  }

  GObjectPtr<SecretService> service_;
  GObjectPtr<SecretCollection> collection_;
  std::string owner_;  // the service's unique name on the bus when it was opened
  bool usable_ = false;
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace

bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  GCharPtr path(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  return g_file_test(path.get(), G_FILE_TEST_EXISTS);
}

std::unique_ptr<KeyringStore> secret_service_store() { return std::make_unique<SecretStore>(); }

}  // namespace brevino::keyring
