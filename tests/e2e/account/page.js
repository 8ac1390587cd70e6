// Page helpers of the account cases, after lib/page.js.
/* global until */
window.account = {
  button(text) {
    return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text) || null;
  },
  async openSettings() {
    await until(() => document.querySelector('.topbar button[aria-expanded]'));
    const button = document.querySelector('.topbar button[aria-expanded]');
    if (button.getAttribute('aria-expanded') !== 'true') button.click();
    return until(() => document.querySelector('.settings-group.account'));
  },
  section() {
    const s = document.querySelector('.settings-group.account');
    return s ? s.textContent : null;
  },
  // Typing as a person does: the value through the input's own setter, then an input event.
  type(input, text) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  },
  titles() {
    return [...document.querySelectorAll('.library-list button strong')].map((s) => s.textContent);
  },
};
