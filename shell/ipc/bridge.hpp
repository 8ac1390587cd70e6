// The page's IPC bridge: the injected script that defines the bridge object on the
// page's window (its name, the message handler's and the headers' are in link.json).
//
//   bridge.invoke(command, args = {}, options = {}) -> Promise
//     command: "quit" or "plugin:<plugin>|<command>"
//     args:    a JSON-serialisable object, or an ArrayBuffer / typed array / DataView,
//              which is then sent as the raw request body (args become {})
//     options: {headers?: object | Headers, body?: ArrayBuffer | typed array}
//     resolves with the command's JSON result; rejects with its error value.
//   bridge.transformCallback(fn, once = false) -> a number that native code passes
//     back to runCallback(number, message) to call fn (event listeners)
//   bridge.metadata.currentWindow.label   -> "main"
//   bridge.metadata.currentWebview.label  -> "main"
//   bridge.config                         -> the page's configuration, read-only
//
// Transport: a JSON command goes through a message port to the courier in the bridge's
// own script world, which sends it with the key as a script message with a reply (the
// message handler exists in that world only). The courier hands the port to the bridge
// once, at document start, before any page script runs, so no page script can send
// through it, nor see or answer a reply; a command with a raw body is a POST of the bytes to
// ipc://localhost/<percent-encoded command>, with the argument object in the args
// header (percent-encoded JSON) and the caller's headers as they are.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brevino::shell {

// The bridge script for one window; `ipc_key` is the per-process key the shell checks,
// `page_config` a JSON object the page reads as the bridge's `config`.
std::string bridge_script(std::string_view ipc_key, std::string_view window_label, const nlohmann::json& page_config);

// The courier for the bridge's script world (link::kBridgeWorld).
std::string courier_script(std::string_view ipc_key);

// A page script that uses the bridge: `body` runs in a function where `ipc` is the
// bridge object, and only when the bridge is there.
std::string bridge_page_script(std::string_view body);

}  // namespace brevino::shell
