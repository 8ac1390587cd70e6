/*
 * Builds the dialog and opener page scripts by wrapping their JavaScript bodies with
 * bridge_page_script.
 */
#include "shell/plugins/page_scripts.hpp"

#include "shell/ipc/bridge.hpp"

namespace brevino::shell::plugins {

// text turns an omitted message into an empty string rather than "undefined", and any other value
// into its String form; alert drops failures, while confirm returns invoke's promise.
std::string dialog_page_script() {
  return bridge_page_script(R"JS(  const Str = String, invoke = ipc.invoke;
  const text = (m) => (m === undefined ? '' : Str(m));
  window.alert = function (message) {
    // alert answers nothing, so a refused message has no caller to tell.
    invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|message', { message: text(message), kind: 'info', buttons: 'OkCancel' });
  };
)JS");
}

// composedPath lets a click on a span inside a link, even inside a shadow root, find the nearest
// enclosing anchor; an href that URL cannot parse, or a scheme outside the four listed, leaves the
// click to the web view, and otherwise the normalised url.href is sent.
std::string opener_page_script() {
  // The globals it needs are taken at injection, before a page script could replace them.
  return bridge_page_script(R"JS(  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  const apply = Reflect.apply, URLType = URL, Anchor = HTMLAnchorElement;
  const invoke = ipc.invoke, composedPath = Event.prototype.composedPath;
  const listen = EventTarget.prototype.addEventListener;
  // On the window and in the bubbling phase: the page's own handlers have run by now,
  // and a link they cancelled (because they open it themselves) stays theirs.
  apply(listen, window, ['click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const path = apply(composedPath, e, []);
    let a = null;
    for (let i = 0; i < path.length && !a; i++) if (path[i] instanceof Anchor) a = path[i];
    if (!a || !a.href || !(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URLType(a.href); } catch (_) { return; }
    let known = false;
    for (let i = 0; i < schemes.length; i++) known = known || schemes[i] === url.protocol;
    if (!known) return;
    e.preventDefault();
    // A click has no caller to answer; an address outside the opener's scope stays shut.
    invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  }]);
)JS");
}

}  // namespace brevino::shell::plugins
