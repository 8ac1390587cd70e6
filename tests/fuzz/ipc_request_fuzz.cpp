// Fuzz target: the shell's reading of IPC requests: the JSON message (command, args,
// headers, key; the key compared first; no repeated keys, checked against the ads
// bridge's own reader), the raw route's command path and args header, byte-count headers,
// the chunked body table, the capability check of the command name, and the reply envelope.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "config/capability.hpp"
#include "plugins/placard/json_text.hpp"
#include "shell/ipc/acl.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/ipc/upload_table.hpp"

using namespace brevino;
using shell::Json;

namespace {

// Aborting turns any broken rule into a crash that the fuzzer records.
void require(bool holds) {
  if (!holds) std::abort();
}

// The authority is built once, on the first call, through the function-local static; a failed
// build aborts the whole run.
const config::PermissionAuthority& authority() {
  static const config::PermissionAuthority a = [] {
    auto built = config::build_permission_authority();
    require(built.ok());
    return std::move(built).value();
  }();
  return a;
}

// Each decision kind has its own rule, with the window label fixed at "main". An app command never
// carries the "plugin:" prefix. An allowed name must rebuild exactly from the decision's parts, so
// "plugin:fs|write_file" must split into "fs" and "write_file". A refusal must carry a message.
void check_command_name(const std::string& name, bool local) {
  const auto d = shell::check_command(authority(), name, "main", local);
  switch (d.kind) {
    case shell::AclDecision::Kind::AppCommand: require(!name.starts_with("plugin:")); break;
    case shell::AclDecision::Kind::Allowed: require(name == "plugin:" + d.plugin + "|" + d.command); break;
    case shell::AclDecision::Kind::Refused: require(!d.message.empty()); break;
  }
}

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

// Whether another reader finds a key repeated in some object of `text` (none when it
// cannot read it: nested deeper than it goes).
std::optional<bool> repeats_a_key(const std::string& text) {
  // Returns nullopt when the other reader fails on the text.
  const auto other = placard::read_json_text(text);
  if (!other) return std::nullopt;
  // The answer is true as soon as any object lists at least one repeated key.
  for (const auto& [object, keys] : other->repeated)
    if (!keys.empty()) return true;
  return false;
}

// These are the only two prefixes an argument error may carry; any other message from the parsers
// fails the check.
bool argument_error(const std::string& message) {
  return message.starts_with("invalid IPC message: ") || message.starts_with("invalid args `");
}

void check_message(const std::string& text, bool local) {
  const auto keyed = shell::read_keyed_message(text, kKey);
  // A message is accepted as keyed only when the text begins with the key as its first member, as
  // in {"key":"0123…","command":…}. A text without that start must be refused with kUnknownOrigin.
  // A text with that start may still fail for other reasons, so no rule is set for that case.
  const std::string prefix = "{\"key\":\"" + std::string(kKey) + "\",";
  if (keyed) require(text.starts_with(prefix) && keyed->key == kKey);
  if (!keyed && !text.starts_with(prefix)) require(keyed.error().message == shell::kUnknownOrigin);
  const auto m = shell::parse_ipc_message(text);
  if (!m) {
    require(argument_error(m.error().message));
    // When the parser reports a repeated key, the other reader must agree. A text that reader
    // cannot read counts as agreeing.
    if (m.error().message.find("is repeated in one object") != std::string::npos)
      require(repeats_a_key(text).value_or(true));
    return;
  }
  // Conversely, an accepted text must show no repeats to the other reader; an unreadable text
  // counts as having none.
  require(!repeats_a_key(text).value_or(false));
  require(!m->command.empty() && m->command.size() <= shell::kMaxCommandBytes && m->args.is_object());
  // Header names must come out lower-case.
  for (const auto& [name, value] : m->headers)
    for (const char c : name) require(!std::isupper(static_cast<unsigned char>(c)));
  check_command_name(m->command, local);
}

// The raw route: the command is the percent-encoded path, the args a header.
void check_raw_route(const std::string& path, const std::string& args_header, bool local) {
  // Decoding never lengthens the text, since each %XX triple shrinks to one byte.
  const std::string decoded = shell::percent_decode(path);
  require(decoded.size() <= path.size());
  // The command name is checked only when the decoded name is non-empty and within
  // kMaxCommandBytes, and the path is at most three bytes per allowed command byte.
  if (path.size() <= 3 * shell::kMaxCommandBytes && !decoded.empty() && decoded.size() <= shell::kMaxCommandBytes)
    check_command_name(decoded, local);
  const auto args = shell::parse_ipc_args(shell::percent_decode(args_header), decoded);
  if (args) require(args->is_object());
  if (!args) require(argument_error(args.error().message));
}

// An accepted count must be a non-empty run of decimal digits whose value, recomputed here, equals
// the result and stays within the limit. For example, "042" with limit 100 gives 42.
void check_byte_count(const std::string& text, std::size_t limit) {
  const auto n = shell::parse_byte_count(text, limit);
  if (!n) return;
  require(*n <= limit && !text.empty());
  std::size_t again = 0;
  for (const char c : text) {
    require(c >= '0' && c <= '9');
    again = again * 10 + static_cast<std::size_t>(c - '0');
  }
  require(again == *n);
}

// A run of chunk operations; every chunk handed out is written whole into its file, and
// the uploads never hold more than their bound.
void check_uploads(FuzzedDataProvider& fdp) {
  // The chunk size runs from 1 to 4096, and the bound on held bytes from 0 to 262144.
  const std::size_t chunk = fdp.ConsumeIntegralInRange<std::size_t>(1, 4096);
  const std::size_t limit = fdp.ConsumeIntegralInRange<std::size_t>(0, 1 << 18);
  shell::UploadTable table(chunk, {"/dev/shm", "/tmp"}, limit);
  std::int64_t now = 0;
  const std::string owners[] = {"main", "other"};
  // Each input runs at most 32 operations and stops when the input runs out. There are two owners
  // and 21 ids, so operations often hit the same entry.
  for (int op = 0; op < 32 && fdp.remaining_bytes() > 0; ++op) {
    const std::string& owner = owners[fdp.ConsumeBool() ? 1 : 0];
    const std::string id = std::to_string(fdp.ConsumeIntegralInRange<int>(0, 20));
    // The clock only moves forward, by up to 200000 per operation, so entries reach expire in case
    // 4 with differing ages.
    now += fdp.ConsumeIntegralInRange<std::int64_t>(0, 200'000);
    switch (fdp.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: {
        const std::size_t total = fdp.ConsumeIntegralInRange<std::size_t>(0, 1 << 16);
        // Mostly chunks in their place, sometimes anything at all.
        const std::size_t offset = fdp.ConsumeBool()
                                       ? fdp.ConsumeIntegral<std::size_t>()
                                       : chunk * fdp.ConsumeIntegralInRange<std::size_t>(0, total / chunk);
        // The default length is one chunk clipped to the file end, so offset 8192 of 10000 gives
        // 1808. The inner min keeps the subtraction from wrapping when the offset is past the
        // total.
        const std::size_t length =
            fdp.ConsumeBool() ? fdp.ConsumeIntegral<std::size_t>() : std::min(chunk, total - std::min(offset, total));
        auto file = table.chunk_target(owner, id, total, offset, length, now);
        if (file) {
          // Any target handed out must be sized to the total, with an aligned range that lies
          // inside the file.
          require((*file)->size() == total && offset <= total && length <= total - offset && offset % chunk == 0);
          std::size_t left = length;
          // The callback writes marker bytes and counts down `left`, so the bytes written add up
          // to exactly `length`.
          const auto st = (*file)->fill(offset, length, [&left](std::span<std::uint8_t> into) -> Result<std::size_t> {
            const std::size_t n = std::min(left, into.size());
            std::memset(into.data(), 0xab, n);
            left -= n;
            return n;
          });
          require(st.ok());
          // The chunk is sometimes reported received and sometimes left unreported.
          if (fdp.ConsumeBool()) (void)table.chunk_received(owner, id, offset, length);
        }
        break;
      }
      case 1:
        (void)table.chunk_received(owner, id, fdp.ConsumeIntegral<std::size_t>(), fdp.ConsumeIntegral<std::size_t>());
        break;
      case 2: table.drop(owner, id); break;
      case 3: {
        auto body = table.take(owner, id);
        // A taken body is non-empty and has an open descriptor.
        if (body) require((*body)->size() > 0 && (*body)->fd() >= 0);
        break;
      }
      case 4: {
        table.expire(now);
        // After expiring, any remaining expiry time lies strictly after `now`.
        if (const auto next = table.next_expiry_ms()) require(*next > now);
        break;
      }
      case 5: {
        // A streamed write anywhere; it may land whole or fail.
        const std::size_t offset = fdp.ConsumeBool() ? fdp.ConsumeIntegral<std::size_t>()
                                                     : fdp.ConsumeIntegralInRange<std::size_t>(0, 1 << 16);
        // The length may reach chunk+1, so the one-over case is tried; an accepted stream write
        // must be 1 to chunk bytes.
        const std::size_t length = fdp.ConsumeIntegralInRange<std::size_t>(0, chunk + 1);
        auto file = table.stream_target(owner, id, offset, length, now);
        if (file) {
          require(length > 0 && length <= chunk && (*file)->growing());
          std::size_t left = length;
          const auto st = (*file)->fill(offset, length, [&left](std::span<std::uint8_t> into) -> Result<std::size_t> {
            const std::size_t n = std::min(left, into.size());
            std::memset(into.data(), 0xcd, n);
            left -= n;
            return n;
          });
          require(st.ok());
          (void)table.stream_received(owner, id, offset, length, fdp.ConsumeBool());
        }
        break;
      }
      case 6:
        (void)table.stream_received(owner, id, fdp.ConsumeIntegral<std::size_t>(), fdp.ConsumeIntegral<std::size_t>());
        break;
      case 7: {
        const std::size_t length = fdp.ConsumeIntegralInRange<std::size_t>(0, 1 << 16);
        auto body = table.take_stream(owner, id, length);
        // A taken stream is exactly the length asked for, non-empty, and no longer growing.
        if (body) require((*body)->size() == length && length > 0 && !(*body)->growing());
        break;
      }
      case 8: {
        // The page goes, and what it held with it; a late write of it is refused.
        const bool had = table.stream_target(owner, id, 0, 1, now).ok() && table.stream_received(owner, id, 0, 1).ok();
        const std::size_t before = table.size();
        table.drop_owner(owner);
        require(had ? table.size() < before : table.size() <= before);
        require(!had || !table.stream_target(owner, id, 0, 1, now).ok());
        break;
      }
    }
    // These bounds on entry count and held bytes must hold after every operation, whatever it did.
    require(table.size() <= shell::UploadTable::kMaxUploads && table.held() <= limit);
    // The table holds bytes exactly when it has entries, so an empty table holds none and a
    // non-empty one holds some.
    require((table.size() == 0) == (table.held() == 0));
  }
}

void check_envelope(const Json& value, FuzzedDataProvider& fdp) {
  // The reply wraps the value as a success or a failure, with up to four arbitrary key-order
  // strings of at most 16 bytes.
  shell::IpcReply reply = fdp.ConsumeBool() ? shell::IpcReply::success(value) : shell::IpcReply::failure(value);
  const int keys = fdp.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < keys; ++i) reply.key_order.push_back(fdp.ConsumeRandomLengthString(16));
  const Json back = Json::parse(shell::reply_envelope(reply), nullptr, false);
  // Whatever the key order, the envelope must parse to exactly two members: "ok", and either
  // "value" or "error" equal to the input.
  require(!back.is_discarded() && back.size() == 2 && back["ok"] == reply.ok);
  require(back[reply.ok ? "value" : "error"] == value);
}

}  // namespace

// Inputs are consumed in a fixed order. The message takes what remains at that point, and the
// envelope and uploads then use whatever is left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const bool local = fdp.ConsumeBool();
  const std::string path = fdp.ConsumeRandomLengthString(2048);
  const std::string header = fdp.ConsumeRandomLengthString(64);
  const std::size_t limit = fdp.ConsumeIntegral<std::size_t>();
  const std::string args_header = fdp.ConsumeRandomLengthString(4096);
  const std::string message = fdp.ConsumeRandomLengthString();
  check_message(message, local);
  check_raw_route(path, args_header, local);
  check_byte_count(header, limit);
  // The same header is checked against the random limit and against the real body limit.
  check_byte_count(header, shell::kMaxIpcBodyBytes);
  // The envelope is checked only when the undecoded args header parses, using a fixed plugin
  // command name.
  if (const auto args = shell::parse_ipc_args(args_header, "plugin:fs|write_file")) check_envelope(*args, fdp);
  check_uploads(fdp);
  return 0;
}
