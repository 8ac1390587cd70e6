// The page's IPC bridge: the injected script that defines window.__BREVINO_IPC__.
//
//   window.__BREVINO_IPC__.invoke(command, args = {}, options = {}) -> Promise
//     command: "quit" or "plugin:<plugin>|<command>"
//     args:    a JSON-serialisable object, or an ArrayBuffer / typed array / DataView,
//              which is then sent as the raw request body (args become {})
//     options: {headers?: object | Headers, body?: ArrayBuffer | typed array}
//     resolves with the command's JSON result; rejects with its error value.
//   window.__BREVINO_IPC__.transformCallback(fn, once = false) -> a number that native
//     code passes back to runCallback(number, message) to call fn (event listeners)
//   window.__BREVINO_IPC__.metadata.currentWindow.label   -> "main"
//   window.__BREVINO_IPC__.metadata.currentWebview.label  -> "main"
//
// Transport: a JSON command goes as a script message with a reply (message handler
// "brevinoIpc"); a command with a raw body is a POST of the bytes to
// ipc://localhost/<percent-encoded command>, with the argument object in the header
// "X-Brevino-Ipc-Args" (percent-encoded JSON) and the caller's headers as they are.
#pragma once

#include <string>
#include <string_view>

namespace brevino::shell {

inline constexpr const char* kBridgeGlobal = "__BREVINO_IPC__";
inline constexpr const char* kMessageHandlerName = "brevinoIpc";
inline constexpr const char* kIpcKeyHeader = "x-brevino-ipc-key";
inline constexpr const char* kIpcArgsHeader = "x-brevino-ipc-args";

// The bridge script for one window; `ipc_key` is the per-process key the shell checks.
std::string bridge_script(std::string_view ipc_key, std::string_view window_label);

}  // namespace brevino::shell
