// The bridge's invoke handler: 22 commands. Cheap queries answer during the dispatch;
// the others run on the task pool. Unreadable options are refused with the shell's
// argument error (a plain text) before a command runs.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "config/result.hpp"
#include "plugins/placard/models.hpp"
#include "shell/core/plugin.hpp"

namespace brevino::placard {

// The commands handled, in the order of the bridge's permission set.
inline constexpr std::array<std::string_view, 22> kCommandNames{"initialize",
                                                                "configure",
                                                                "is_supported",
                                                                "get_status",
                                                                "request_consent",
                                                                "get_consent_status",
                                                                "request_tracking_authorization",
                                                                "get_tracking_authorization_status",
                                                                "load_interstitial",
                                                                "show_interstitial",
                                                                "is_interstitial_ready",
                                                                "destroy_interstitial",
                                                                "load_rewarded",
                                                                "show_rewarded",
                                                                "is_rewarded_ready",
                                                                "destroy_rewarded",
                                                                "show_banner",
                                                                "hide_banner",
                                                                "is_banner_visible",
                                                                "set_banner_position",
                                                                "destroy_banner",
                                                                "destroy"};

shell::InvokeHandler invoke_handler();

// The options under `options` of the argument object. Optional: absent or null is none.
// Error: "invalid args `options` for command `<command>`: <why>".
Result<std::optional<AdMobConfig>> initialize_options(const Json& args);
Result<ConfigureOptions> configure_options(const Json& args);
Result<std::optional<LoadAdOptions>> load_ad_options(const Json& args, std::string_view command);
Result<std::optional<ShowBannerOptions>> show_banner_options(const Json& args);
Result<SetBannerPositionOptions> set_banner_position_options(const Json& args);

// An answer whose object keys reach the page in the order written.
shell::IpcReply ordered_reply(bool ok, const OrderedJson& value);

}  // namespace brevino::placard
