// A window whose web process ends under it (a crash, the kernel's out-of-memory
// killer, a kill) loads its page again in the same window: the settings the page
// stored survive, what only the page held (an unsaved take, the open piece) does
// not. When the losses repeat (WebProcessLosses), an error dialog says so and the
// program ends instead of loading again and again.
#pragma once

#include <functional>

#include "shell/windows/window.hpp"

namespace brevino::shell {

// The exit status after the web process was lost too often: a fatal failure, as at start.
inline constexpr int kWebProcessLostStatus = 101;

// Watches the window's web view from now on; `give_up` gets the exit status once the
// error dialog is closed.
void watch_web_process(const NativeWindow& window, std::function<void(int status)> give_up);

// Calls `gone` each time the page in `view` goes: its web process ends (but for the
// shell's own ending of it at teardown), or its main frame commits a new document (a
// reload, the page loaded again after a loss). What the page
// left with the shell (its uploads, a dialog it opened) is no one's from then on. Only
// while `owner` lives, when one is given (the handler goes with it); else while the view does.
void on_page_gone(WebKitWebView* view, GObject* owner, std::function<void()> gone);

}  // namespace brevino::shell
