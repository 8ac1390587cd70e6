// The bridge's invoke handler: 22 commands. Cheap queries answer during the dispatch;
// the others run on the task pool. Unreadable options are refused with the shell's
// argument error (a plain text) before a command runs.
#pragma once

#include <optional>
#include <string_view>

#include "config/result.hpp"
#include "plugins/placard/models.hpp"
#include "shell/plugin.hpp"

namespace brevino::placard {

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
