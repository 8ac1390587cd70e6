// Fuzz target: the ads bridge's record readers and its dispatcher's argument reading.
// Any input: no crash, no leak, and only the defined outcomes (a record or a reason; an
// answer, the argument refusal or a {code, message} object with a desktop code).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/placard/commands.hpp"
#include "plugins/placard/lib.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/plugins/event_bus.hpp"

using namespace brevino;
using namespace brevino::placard;

namespace {

// A broken property aborts rather than throwing or returning, so libFuzzer records it as a crash
// together with the input that caused it.
void require(bool holds) {
  if (!holds) std::abort();
}

// spawn runs each task at once on the calling thread, so work a command hands off has already run
// before invoke_handler returns; exit does nothing, so no command can end the fuzzing process.
struct InlineApp : shell::AppHandle {
  shell::ManagedState managed;
  config::AppContext ctx;
  void exit(int) override {}
  void spawn(std::function<void()> task) override { task(); }
  shell::ManagedState& state() override { return managed; }
  const config::AppContext& context() const override { return ctx; }
};

// Noting repeated keys may only make a record unreadable, never read differently.
template <typename T>
void read_both_ways(const Json& value, const RepeatedKeys& repeated, Result<T> (*read)(JsonView)) {
  // Each reader runs twice, with and without the repeated-key set. Every refusal must carry a
  // message, and a record read with the set must read equal without it. When no key repeats, both
  // readings must succeed or fail together.
  const auto noted = read(JsonView(value, &repeated));
  const auto plain = read(JsonView(value));
  if (!noted) require(!noted.error().message.empty());
  if (!plain) require(!plain.error().message.empty());
  if (noted) require(plain && *plain == *noted);
  if (repeated.empty()) require(noted.ok() == plain.ok());
}

void check_readers(const std::string& text) {
  // With exceptions off, the library parser returns a discarded value for unreadable text instead
  // of throwing, which gives a second opinion on the same text.
  const auto parsed = read_json_text(text);
  const Json dom = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Text that read_json_text accepts must give the same value as the library parser. Text it
  // refuses that the library accepts is allowed only when the refusal message contains "nested".
  if (parsed) {
    require(!dom.is_discarded() && dom == parsed->value);
  } else if (!dom.is_discarded()) {
    require(parsed.error().message.find("nested") != std::string::npos);
  }
  if (!parsed) {
    // setup's reading of unreadable text must fall back to the default configuration rather than
    // fail.
    require(read_setup_config(text) == AdMobConfig{});
    return;
  }
  const Json& v = parsed->value;
  const RepeatedKeys& r = parsed->repeated;
  read_both_ways(v, r, &read_admob_config);
  read_both_ways(v, r, &read_configure_options);
  read_both_ways(v, r, &read_ad_unit_ids);
  read_both_ways(v, r, &read_load_ad_options);
  read_both_ways(v, r, &read_show_banner_options);
  read_both_ways(v, r, &read_set_banner_position_options);
  read_both_ways(v, r, &read_banner_position);
  read_both_ways(v, r, &read_banner_size);
  const auto config = read_admob_config(JsonView(v, &r));
  // Reading the raw text for setup must agree with reading it as an AdMob configuration with
  // repeated keys noted, and a refusal there means the default configuration.
  require(read_setup_config(text) == (config ? *config : AdMobConfig{}));
}

// Names the handler must decline: listed in the capability, or near misses.
constexpr std::array<std::string_view, 5> kUnhandled{"register_listener", "remove_listener", "", "Initialize",
                                                     "destroy "};
// Indexes below kHandled pick a real command and indexes at or above it pick from kUnhandled; for
// example, index kHandled + 2 gives the empty name.
constexpr std::size_t kHandled = kCommandNames.size();

// Two failure shapes are accepted. One is the argument refusal string naming this command. The
// other is an object with exactly the keys code and message, where message is a string and code is
// one of the two desktop codes.
bool defined_failure(const Json& error, const std::string& command) {
  if (error.is_string())
    return error.get<std::string>().starts_with("invalid args `options` for command `" + command + "`: ");
  if (!error.is_object() || error.size() != 2 || !error.contains("code") || !error.contains("message")) return false;
  const Json& code = error["code"];
  return error["message"].is_string() && (code == "INVALID_CONFIGURATION" || code == "UNSUPPORTED_PLATFORM");
}

void check_dispatch(std::uint8_t pick, const std::string& text) {
  InlineApp app;
  // The event bus is placed in managed state before setup, and setup must succeed whatever
  // configuration text it is given.
  app.managed.manage(shell::plugins::EventBus{});
  // Half the runs give the text to setup as the configuration section.
  if (pick & 0x80) app.ctx.config.plugins.sections.emplace_back("placard", text);
  const auto p = plugin();
  require(p.setup(app).ok());

  // The shell's own reading of an argument object; otherwise the text as `options`.
  Json args = Json::object();
  // Bit 0x40 chooses the shell's own parse of the text as the argument object. When that parse
  // fails or the bit is clear, readable JSON goes under "options", and unreadable text leaves args
  // as an empty object.
  if (auto raw = shell::parse_ipc_args(text, "plugin:placard|configure"); raw && (pick & 0x40)) {
    args = std::move(*raw);
  } else if (auto parsed = read_json_text(text)) {
    args["options"] = std::move(parsed->value);
  }
  const std::size_t index = pick % (kHandled + kUnhandled.size());
  const std::string command(index < kHandled ? kCommandNames[index] : kUnhandled[index - kHandled]);
  std::optional<shell::IpcReply> got;
  shell::IpcRequest request;
  request.command = "plugin:placard|" + command;
  request.args = args;
  request.window_label = "main";
  shell::Responder responder([&got](shell::IpcReply reply) { got = std::move(reply); }, nullptr);
  {
    shell::Invocation inv(std::move(request), responder, &app, command);
    const bool handled = p.invoke_handler(inv);
    require(handled == (index < kHandled));
  }
  if (index >= kHandled) return;
  // Because spawn runs tasks inline, every handled command must have answered by this point.
  require(got.has_value());
  if (got->ok) {
    require(got->value.is_null() || got->value.is_boolean() || got->value.is_object());
  } else {
    require(defined_failure(got->value, command));
  }
  // The serialised envelope must parse and hold the reply's value under "value" for a success or
  // "error" for a failure.
  const Json envelope = Json::parse(shell::reply_envelope(*got), nullptr, false);
  require(!envelope.is_discarded() && envelope[got->ok ? "value" : "error"] == got->value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  // The first byte drives both the command choice and the two flag bits. The remaining bytes are
  // one text that feeds both the readers and the dispatcher.
  const auto pick = fdp.ConsumeIntegral<std::uint8_t>();
  const std::string text = fdp.ConsumeRemainingBytesAsString();
  check_readers(text);
  check_dispatch(pick, text);
  return 0;
}
