// The shell's published plugins that the application registers: the save dialog,
// the file system and the opener. Their commands and page scripts come in their own
// issues; for now each is registered by name with no command and no page script.
#pragma once

#include "shell/plugin.hpp"

namespace brevino::shell::plugins {

Plugin dialog();  // later: "save" (granted), "message" (page script replacing alert/confirm)
Plugin fs();      // later: "open", "write", "write_file" (raw body + path header)
Plugin opener();  // later: "open_url", "reveal_item_in_dir", the link-click page script

}  // namespace brevino::shell::plugins
