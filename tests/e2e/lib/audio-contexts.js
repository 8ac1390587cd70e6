// Init script for the driver: records the life of every AudioContext the page makes on
// window.__audioContexts ([ms since document start, context number, what, state, clock ms]),
// for a case to show when its sound did not start, and keeps the contexts themselves, in
// the order made, on window.__audioContextsMade.
(() => {
  const Base = window.AudioContext;
  if (!Base) return;
  const log = (window.__audioContexts = []);
  const made = (window.__audioContextsMade = []);
  const at = () => Math.round(performance.now());
  window.AudioContext = class extends Base {
    constructor(...args) {
      super(...args);
      const n = made.push(this);
      const note = (what) => log.push([at(), n, what, this.state, Math.round(this.currentTime * 1000)]);
      note('made');
      this.addEventListener('statechange', () => note('state'));
    }
  };
})();
