// The two ways IPC requests reach the dispatcher: script messages with a reply (JSON
// commands) and POSTs to ipc://localhost/<command> (commands with a raw body).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "config/result.hpp"
#include "shell/core/plugin.hpp"
#include "shell/ipc/ipc_types.hpp"
#include "shell/ipc/link.hpp"
#include "shell/ipc/upload_table.hpp"

namespace brevino::shell {

struct IpcChannel {
  std::string key;  // the per-process IPC key the bridge sends
  // The label of the window that holds `view`, if it is one of ours.
  std::function<std::optional<std::string>(WebKitWebView*)> label_of;
  // Dispatches a request; the sink is called once on the main thread.
  std::function<void(IpcRequest, Responder::Sink)> dispatch;
  // Chunked raw bodies being received (the ipc scheme's upload requests), and the timer
  // that drops the idle ones; a web view's page going drops its own at once
  // (attach_script_channel). The application gives it its folders.
  UploadTable uploads{link::kUploadChunk, {}};
  guint expiry_timer = 0;
  ~IpcChannel() {
    if (expiry_timer) g_source_remove(expiry_timer);
  }
};

// Registers the ipc scheme (secure, CORS-enabled); `channel` must outlive the context.
void register_ipc_scheme(WebKitWebContext* context, IpcChannel* channel);

// The text of a script message: refused, before it is converted, when it is not a string
// or longer than a JSON command may be.
Result<std::string> script_message_text(JSCValue* value);

// Registers the bridge's message handler on a web view's content manager, in the
// bridge's script world, and the courier that alone posts to it; the view's uploads go
// with each page it drops.
void attach_script_channel(WebKitUserContentManager* manager, WebKitWebView* view, IpcChannel* channel);

}  // namespace brevino::shell
