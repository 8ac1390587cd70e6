// The shell's published plugins that the application registers: the save dialog, the
// file system and the opener; and the core event plugin the shell adds itself.
//
//   dialog  save {options: {defaultPath?, filters?: [{name, extensions}], title?}}
//             -> the chosen path (now writable by fs) or null; page script: alert and
//                confirm call "message"
//   fs      write_file, raw body, headers `path` (URI-encoded) and `options` (JSON)
//             -> null; only to a path the save dialog returned in this run, whole or
//                nothing. open/write: same path rule, no file handles
//   opener  open_url {url} -> null once the desktop's handler took it; refused unless
//             the opener's scope allows the URL ("Not allowed to open url ...")
//           reveal_item_in_dir {path} or {paths} -> null; the file manager over D-Bus
//           page script: plain "_blank" links go to open_url
//   event   listen {event, handler} -> id; unlisten {event, eventId}; emit {event, payload}
#pragma once

#include "shell/core/plugin.hpp"

namespace brevino::shell {
class App;
}

namespace brevino::shell::plugins {

Plugin dialog();
Plugin fs();
Plugin opener();
Plugin event_plugin(App& app);

}  // namespace brevino::shell::plugins
