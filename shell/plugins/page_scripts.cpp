#include "shell/plugins/page_scripts.hpp"

#include "shell/bridge.hpp"

namespace brevino::shell::plugins {

std::string dialog_page_script() {
  return bridge_page_script(R"JS(  const text = (m) => (m === undefined ? '' : String(m));
  window.alert = function (message) {
    ipc.invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  window.confirm = function (message) {
    return ipc.invoke('plugin:dialog|message', { message: text(message), kind: 'info', buttons: 'OkCancel' });
  };
)JS");
}

std::string opener_page_script() {
  return bridge_page_script(R"JS(  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  // On the window and in the bubbling phase: the page's own handlers have run by now,
  // and a link they cancelled (because they open it themselves) stays theirs.
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [];
    const a = path.find((el) => el instanceof HTMLAnchorElement);
    if (!a || !a.href || !(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href); } catch (_) { return; }
    if (!schemes.includes(url.protocol)) return;
    e.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
)JS");
}

}  // namespace brevino::shell::plugins
