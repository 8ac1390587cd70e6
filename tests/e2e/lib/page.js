// Init script for the driver: the helpers the end-to-end scripts share, defined on the
// page's window at document start so that every script run afterwards can use them.

/** Resolves after `ms` milliseconds. */
window.wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `test` (which may be async) every `every` ms; true once it holds, false after `ms`. */
window.until = async (test, ms = 20000, every = 50) => {
  for (const end = Date.now() + ms; Date.now() < end; await window.wait(every)) if (await test()) return true;
  return false;
};

/** The value `read()` gives once two reads `every` ms apart agree (the last read after `ms`). */
window.steady = async (read, every = 300, ms = 20000) => {
  let value = read();
  for (const end = Date.now() + ms; Date.now() < end; ) {
    await window.wait(every);
    const next = read();
    if (next === value) return value;
    value = next;
  }
  return value;
};

window.$ = (selector) => document.querySelector(selector);

/** Chooses the demo `name` in the Demo select of `win` once the select is there; returns the select. */
window.chooseDemo = async (name, win = window) => {
  const find = () => win.document.querySelector('select.chip.demo');
  await window.until(find);
  const select = find();
  select.value = name;
  select.dispatchEvent(new win.Event('change', { bubbles: true }));
  return select;
};

/** Sends a keydown of `code` (and `key`) to `target`, built in the target's own window; true when a handler prevented it. */
window.press = (code, key = '', target = window) => {
  const win = target.ownerDocument?.defaultView ?? target;
  const e = new win.KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true });
  target.dispatchEvent(e);
  return e.defaultPrevented;
};
