// Init script for the driver: records every JSON command the page sends to the shell in
// window.__ipcLog, so a case can check what the page asked for (the bridge itself is
// frozen). Raw-body commands go over the ipc scheme and are not recorded.
(function () {
  const log = [];
  Object.defineProperty(window, '__ipcLog', { value: log });
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brevinoIpc;
  if (!h) return;
  const post = h.postMessage.bind(h);
  h.postMessage = (m) => {
    try {
      const o = JSON.parse(m);
      log.push({ cmd: o.cmd, args: o.args });
    } catch (e) {
      // not ours to judge: the shell answers malformed messages itself
    }
    return post(m);
  };
})();
