/*
 * Builds the bridge's invoke handler: a router that maps each command name to a callable. Each
 * callable first fetches the SharedState that setup placed in managed state, and refuses if it is
 * absent. It then reads its options from the `options` member of the arguments and calls one
 * operation on a temporary Admob. The outcome becomes an IpcReply: on success the operation's
 * JSON; on failure the ordered {code, message} object of the PluginError. Options that cannot be
 * read are refused earlier, with plain text carrying the "invalid args" prefix.
 */
#include "plugins/placard/commands.hpp"

#include <functional>
#include <memory>
#include <string>

#include "plugins/placard/desktop.hpp"
#include "plugins/placard/lib.hpp"

namespace brevino::placard {
namespace {

using shell::Invocation;
using shell::IpcReply;

// Example: command "configure" and why "missing required key `options`" give "invalid args
// `options` for command `configure`: missing required key `options`".
Error argument_error(std::string_view command, std::string_view why) {
  return make_error("invalid args `options` for command `" + std::string(command) + "`: " + std::string(why));
}

template <typename T>
Result<std::optional<T>> optional_options(const Json& args, std::string_view command, Result<T> (*read)(JsonView)) {
  // Arguments that are not an object (an array, null, a number) are treated as having no `options`
  // key, instead of being looked into.
  const auto it = args.is_object() ? args.find("options") : args.end();
  // For optional options, an absent key and an explicit null both mean none, and the reader is not
  // run at all.
  if (it == args.end() || it->is_null()) return std::optional<T>();
  auto value = read(JsonView(*it));
  // The reader's own message follows the command prefix, so the page sees which command's options
  // were rejected.
  if (!value) return argument_error(command, value.error().message);
  return std::optional<T>(std::move(*value));
}

template <typename T>
Result<T> required_options(const Json& args, std::string_view command, Result<T> (*read)(JsonView)) {
  const auto it = args.is_object() ? args.find("options") : args.end();
  // Only a missing key is refused here; a present null is handed to the reader, which decides
  // whether null is acceptable.
  if (it == args.end()) return argument_error(command, "missing required key `options`");
  auto value = read(JsonView(*it));
  if (!value) return argument_error(command, value.error().message);
  return std::move(*value);
}

// The failure value keeps `code` before `message`, because ordered_reply records the key order.
IpcReply fail(const PluginError& e) { return ordered_reply(false, serialize_error(e)); }

template <typename T>
IpcReply answer(const Outcome<T>& outcome, const std::function<Json(const T&)>& write) {
  // Success carries `write` applied to the value; failure carries the serialised PluginError,
  // never plain text.
  return outcome ? IpcReply::success(write(*outcome)) : fail(outcome.error());
}

// The state setup placed in managed state; null only when setup never ran.
std::shared_ptr<SharedState> state_of(const Invocation& inv) {
  // A missing app handle also yields null, so callers must treat null as "not set up" in both
  // cases.
  return inv.app() ? inv.app()->state().try_get<SharedState>() : nullptr;
}

// A command body with the state; the state missing is a refusal of its own.
using Body = std::function<IpcReply(Invocation&, SharedState&)>;
shell::CommandRouter::Command with_state(Body body) {
  return [body = std::move(body)](Invocation& inv) -> IpcReply {
    const auto state = state_of(inv);
    // Without this check, a command arriving before setup or after a failed setup would
    // dereference a null state.
    if (!state) return IpcReply::failure("state not managed for the `placard` plugin");
    return body(inv, *state);
  };
}

// An ad operation that takes no options and answers null or its error.
shell::CommandRouter::Command plain(Admob::Done (Admob::*op)(SharedState&) const) {
  // Admob has no data members and all its work goes through SharedState, so a fresh instance per
  // call behaves like any other.
  return with_state([op](Invocation&, SharedState& s) {
    return answer<std::monostate>((Admob{}.*op)(s), [](const std::monostate&) { return Json(nullptr); });
  });
}

IpcReply configure(Invocation& inv, SharedState& state) {
  auto options = configure_options(inv.args());
  // The error from configure_options is already prefixed, so it is passed through as plain text.
  if (!options) return IpcReply::failure(options.error().message);
  const AdUnitIds& ids = options->ad_unit_ids;
  // Every given id is checked before any is stored, so one bad id leaves all three configured
  // units unchanged.
  for (const auto* id : {&ids.banner, &ids.interstitial, &ids.rewarded}) {
    if (!*id) continue;
    if (auto checked = check_ad_unit_id(**id); !checked) return fail(checked.error());
  }
  // Absent ids keep their earlier values: configuring only `banner` leaves the interstitial and
  // rewarded units as they were set before.
  state.with([&ids](StateRecord& r) {
    if (ids.banner) r.configured_ad_units.banner = ids.banner;
    if (ids.interstitial) r.configured_ad_units.interstitial = ids.interstitial;
    if (ids.rewarded) r.configured_ad_units.rewarded = ids.rewarded;
  });
  return IpcReply::success(nullptr);
}

IpcReply initialize(Invocation& inv, SharedState& state) {
  auto options = initialize_options(inv.args());
  if (!options) return IpcReply::failure(options.error().message);
  // inv.app() is non-null here, because state_of returns a state only when an app handle exists.
  const auto outcome = initialize_backend(*inv.app(), state, *options);
  // ordered_reply keeps the key order written by to_json for the InitializeResult.
  return outcome ? ordered_reply(true, to_json(*outcome)) : fail(outcome.error());
}

template <typename T, typename Read>
shell::CommandRouter::Command with_options(Read read, Admob::Done (Admob::*op)(SharedState&, const T&) const) {
  return with_state([read, op](Invocation& inv, SharedState& s) -> IpcReply {
    auto options = read(inv);
    if (!options) return IpcReply::failure(options.error().message);
    return answer<std::monostate>((Admob{}.*op)(s, *options), [](const std::monostate&) { return Json(nullptr); });
  });
}

}  // namespace

// Only the top-level keys of an object are recorded, in the order the OrderedJson holds them; for
// a non-object value the order stays empty.
IpcReply ordered_reply(bool ok, const OrderedJson& value) {
  IpcReply reply{ok, Json(value), {}};
  if (value.is_object())
    for (const auto& [key, v] : value.items()) reply.key_order.push_back(key);
  return reply;
}

Result<std::optional<AdMobConfig>> initialize_options(const Json& args) {
  return optional_options(args, "initialize", &read_admob_config);
}
Result<ConfigureOptions> configure_options(const Json& args) {
  return required_options(args, "configure", &read_configure_options);
}
Result<std::optional<LoadAdOptions>> load_ad_options(const Json& args, std::string_view command) {
  return optional_options(args, command, &read_load_ad_options);
}
Result<std::optional<ShowBannerOptions>> show_banner_options(const Json& args) {
  return optional_options(args, "show_banner", &read_show_banner_options);
}
Result<SetBannerPositionOptions> set_banner_position_options(const Json& args) {
  return required_options(args, "set_banner_position", &read_set_banner_position_options);
}

// The Admob is copied into each query lambda; since it has no fields, the copies are
// interchangeable.
shell::InvokeHandler invoke_handler() {
  const Admob admob;
  // Absent or null options become a default LoadAdOptions; the command name only shapes the error
  // message.
  const auto load = [](std::string_view command) {
    return [command](Invocation& inv) -> Result<LoadAdOptions> {
      auto o = load_ad_options(inv.args(), command);
      if (!o) return o.error();
      return o->value_or(LoadAdOptions{});
    };
  };
  const auto banner = [](Invocation& inv) -> Result<ShowBannerOptions> {
    auto o = show_banner_options(inv.args());
    if (!o) return o.error();
    return o->value_or(ShowBannerOptions{});
  };
  const auto position = [](Invocation& inv) { return set_banner_position_options(inv.args()); };
  // Wraps a query that returns OrderedJson so that the page receives the keys in their written
  // order.
  const auto json_of = [](auto write) {
    return with_state([write](Invocation&, SharedState& s) { return ordered_reply(true, write(s)); });
  };

  // Commands registered with sync answer during the dispatch; those registered with async run on
  // the task pool.
  shell::CommandRouter r;
  r.async("initialize", with_state(&initialize));
  r.async("configure", with_state(&configure));
  r.sync("is_supported", [admob](Invocation&) { return IpcReply::success(admob.is_supported()); });
  r.sync("get_status", json_of([admob](SharedState& s) { return to_json(admob.status(s)); }));
  // A consent status is answered through status_answer; a failure, such as UNSUPPORTED_PLATFORM on
  // desktop, becomes the {code, message} object.
  r.async("request_consent", with_state([admob](Invocation&, SharedState& s) {
            return answer<ConsentStatus>(admob.request_consent(s),
                                         [](const ConsentStatus& c) { return Json(status_answer(c)); });
          }));
  r.sync("get_consent_status", json_of([admob](SharedState& s) { return status_answer(admob.consent_status(s)); }));
  r.async("request_tracking_authorization",
          json_of([admob](SharedState& s) { return status_answer(admob.request_tracking_authorization(s)); }));
  r.sync("get_tracking_authorization_status",
         json_of([admob](SharedState& s) { return status_answer(admob.tracking_status(s)); }));
  r.async("load_interstitial", with_options<LoadAdOptions>(load("load_interstitial"), &Admob::load_interstitial));
  r.async("show_interstitial", plain(&Admob::show_interstitial));
  r.sync("is_interstitial_ready", with_state([admob](Invocation&, SharedState& s) {
           return IpcReply::success(admob.is_interstitial_ready(s));
         }));
  r.async("destroy_interstitial", plain(&Admob::destroy_interstitial));
  r.async("load_rewarded", with_options<LoadAdOptions>(load("load_rewarded"), &Admob::load_rewarded));
  r.async("show_rewarded", plain(&Admob::show_rewarded));
  r.sync("is_rewarded_ready",
         with_state([admob](Invocation&, SharedState& s) { return IpcReply::success(admob.is_rewarded_ready(s)); }));
  r.async("destroy_rewarded", plain(&Admob::destroy_rewarded));
  r.async("show_banner", with_options<ShowBannerOptions>(banner, &Admob::show_banner));
  r.async("hide_banner", plain(&Admob::hide_banner));
  r.sync("is_banner_visible",
         with_state([admob](Invocation&, SharedState& s) { return IpcReply::success(admob.is_banner_visible(s)); }));
  r.async("set_banner_position", with_options<SetBannerPositionOptions>(position, &Admob::set_banner_position));
  r.async("destroy_banner", plain(&Admob::destroy_banner));
  // destroy cannot fail, so it always answers null.
  r.async("destroy", with_state([admob](Invocation&, SharedState& s) {
            admob.destroy(s);
            return IpcReply::success(nullptr);
          }));
  // Building consumes the router, so no command can be added after this point.
  return std::move(r).build();
}

}  // namespace brevino::placard
