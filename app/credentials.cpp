#include "app/credentials.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

#include "app/credential_args.hpp"
#include "app/quit.hpp"
#include "shell/gobject_ptr.hpp"

namespace brevino::app {

namespace {

using shell::adopt;
using shell::GErrorPtr;
using shell::GObjectPtr;

constexpr const char* kSecretsName = "org.freedesktop.secrets";
// A store answers in milliseconds; one that takes longer is waiting for a person.
constexpr guint kStepLimitMs = 5000;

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

enum class Kind { Read, Write, Delete };

struct Operation {
  Kind kind;
  shell::Responder responder;
  std::string device_id;
  StoredTokens tokens;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  guint timer = 0;

  Operation(Kind k, shell::Responder r, std::string id, StoredTokens t)
      : kind(k), responder(std::move(r)), device_id(std::move(id)), tokens(std::move(t)) {}
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() { disarm(); }

  void disarm() {
    if (timer) g_source_remove(timer);
    timer = 0;
  }
  // Each step gets its own time limit; running out cancels the step.
  void arm() {
    disarm();
    timer = g_timeout_add(
        kStepLimitMs,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Operation*>(data);
          self->timer = 0;
          g_cancellable_cancel(self->cancellable.get());
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

using OperationPtr = std::unique_ptr<Operation>;

OperationPtr take(gpointer data) {
  OperationPtr op(static_cast<Operation*>(data));
  op->disarm();
  return op;
}

void refuse(const OperationPtr& op, const std::string& why) {
  op->responder.reject("the keyring is not available: " + why);
}

std::string message_of(GError* raw) {
  GErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

GHashTable* attributes_of(const Operation& op) {
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("device"), const_cast<char*>(op.device_id.c_str()));
  return attrs;
}

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

void on_looked_up(GObject*, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &raw);
  if (raw) return refuse(op, message_of(raw));
  if (!secret) return op->responder.resolve(nullptr);
  const StoredTokens tokens = tokens_of_secret(secret);
  secret_password_free(secret);
  op->responder.resolve(tokens_json(tokens));
}

void on_stored(GObject*, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  if (!secret_password_store_finish(result, &raw)) return refuse(op, message_of(raw));
  op->responder.resolve(nullptr);
}

void on_cleared(GObject*, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  secret_password_clear_finish(result, &raw);
  if (raw) return refuse(op, message_of(raw));
  op->responder.resolve(nullptr);
}

void act(OperationPtr op) {
  HashTablePtr attrs(attributes_of(*op));
  Operation* raw = op.get();
  raw->arm();
  switch (raw->kind) {
    case Kind::Read:
      secret_password_lookupv(schema(), attrs.get(), raw->cancellable.get(), on_looked_up, op.release());
      break;
    case Kind::Write: {
      const std::string secret = secret_text(raw->tokens);
      secret_password_storev(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, "Brevino sign-in", secret.c_str(),
                             raw->cancellable.get(), on_stored, op.release());
      break;
    }
    case Kind::Delete:
      secret_password_clearv(schema(), attrs.get(), raw->cancellable.get(), on_cleared, op.release());
      break;
  }
}

void on_collection(GObject*, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  auto collection = adopt(secret_collection_for_alias_finish(result, &raw));
  if (raw) return refuse(op, message_of(raw));
  // A missing or locked collection would need a prompt: not usable without a person.
  if (!collection) return refuse(op, "no default collection");
  if (secret_collection_get_locked(collection.get())) return refuse(op, "the default collection is locked");
  act(std::move(op));
}

void on_service(GObject*, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  auto service = adopt(secret_service_get_finish(result, &raw));
  if (raw || !service) return refuse(op, message_of(raw));
  Operation* self = op.get();
  self->arm();
  secret_collection_for_alias(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, self->cancellable.get(),
                              on_collection, op.release());
}

void get_service(OperationPtr op) {
  Operation* self = op.get();
  self->arm();
  secret_service_get(SECRET_SERVICE_NONE, self->cancellable.get(), on_service, op.release());
}

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

void on_activatable(GObject* source, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  VariantPtr names(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  if (!names) return refuse(op, message_of(raw));
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  bool found = false;
  g_variant_get(names.get(), "(as)", &iter);
  while (!found && g_variant_iter_loop(iter, "&s", &name)) found = g_strcmp0(name, kSecretsName) == 0;
  g_variant_iter_free(iter);
  if (!found) return refuse(op, "no secrets service");
  get_service(std::move(op));
}

void on_owner(GObject* source, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  auto* bus = G_DBUS_CONNECTION(source);
  VariantPtr answer(g_dbus_connection_call_finish(bus, result, &raw));
  if (!answer) return refuse(op, message_of(raw));
  gboolean owned = FALSE;
  g_variant_get(answer.get(), "(b)", &owned);
  if (owned) return get_service(std::move(op));
  Operation* self = op.get();
  self->arm();
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                         static_cast<gint>(kStepLimitMs), self->cancellable.get(), on_activatable, op.release());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto op = take(data);
  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_finish(result, &raw));
  if (!bus) return refuse(op, message_of(raw));
  Operation* self = op.get();
  self->arm();
  g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kStepLimitMs), self->cancellable.get(), on_owner,
                         op.release());
}

// Only a bus that is already there: asking GIO for one without an address would
// start a new bus for the display.
bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  shell::GCharPtr path(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  return g_file_test(path.get(), G_FILE_TEST_EXISTS);
}

void start(OperationPtr op) {
  if (!session_bus_known()) return refuse(op, "no session bus");
  Operation* self = op.get();
  self->arm();
  g_bus_get(G_BUS_TYPE_SESSION, self->cancellable.get(), on_bus, op.release());
}

}  // namespace

bool credentials(shell::Invocation& inv) {
  const auto name = inv.command();
  Kind kind;
  if (name == "credentials_read")
    kind = Kind::Read;
  else if (name == "credentials_write")
    kind = Kind::Write;
  else if (name == "credentials_delete")
    kind = Kind::Delete;
  else
    return false;
  auto id = device_id_of(inv.args());
  if (!id) {
    inv.reject(id.error().message);
    return true;
  }
  StoredTokens tokens;
  if (kind == Kind::Write) {
    auto given = tokens_of(inv.args());
    if (!given) {
      inv.reject(given.error().message);
      return true;
    }
    tokens = std::move(*given);
  }
  start(std::make_unique<Operation>(kind, inv.responder(), std::move(*id), std::move(tokens)));
  return true;
}

bool application_commands(shell::Invocation& invocation) { return quit(invocation) || credentials(invocation); }

}  // namespace brevino::app
