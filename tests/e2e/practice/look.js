// Run by the look cases after a line that sets LOOK = {lang, width, what, scroll}.
/* global openFrame, openDemo, layoutProblems, settled, LOOK */
const win = await openFrame(LOOK.width, 800, LOOK.lang);
const d = win.document;
await openDemo(win, 'ode-to-joy');
let box;
let ignore = [];
const shown = async (selector) => {
  if (!(await until(() => d.querySelector(selector)))) throw new Error(`${selector} did not open`);
  return d.querySelector(selector);
};
if (LOOK.what === 'settings') {
  d.querySelector('.topbar .icon-button').click();
  box = await shown('section.settings');
  // The instrument select shows names from the song's data, not a translation.
  const first = d.querySelector('.settings-group');
  if (first.querySelectorAll('select').length === 7) ignore = [first.querySelector('select')];
  if (LOOK.scroll === 'bottom') box.scrollTop = box.scrollHeight;
} else if (LOOK.what === 'open') {
  d.querySelector('.chips button.chip').click();
  box = await shown('section.open-dialog');
} else {
  press('KeyL', 'l', win);
  await wait(200);
  press('KeyL', 'l', win);
  box = await shown('.loop-dialog');
}
await settled(win);
// The whole dialog lies inside the frame.
const r = box.getBoundingClientRect();
const inside = r.left >= 0 && r.top >= 0 && r.right <= LOOK.width && r.bottom <= 800;
const problems = layoutProblems(win, box, ignore);
if (!inside) problems.push('the dialog does not fit the window');
return problems.length === 0 && d.documentElement.lang === LOOK.lang ? true : { lang: d.documentElement.lang, problems };
