// Run by the pill cases after a line that sets PILLS = [{lang, width, height}, ...]: in each
// frame the demo with a loop waiting for its end (the longest pill), its two register pills
// and its mode pill. No pill lies over another, runs out of the window or reaches into the
// drawing.
/* global openFrame, openDemo, settled, PILLS */
async function look({ lang, width, height }) {
  // The frame before goes; the last one stays for the snapshot.
  for (const old of document.querySelectorAll('iframe')) old.remove();
  const win = await openFrame(width, height, lang);
  const d = win.document;
  await openDemo(win, 'ode-to-joy');
  const play = d.querySelector('button[data-action="play"]');
  play.click();
  const seek = () => Number(d.querySelector('input.seek').value);
  if (!(await until(() => seek() > 0.3, 30000))) return { at: lang, problems: ['the demo did not play'] };
  // Marked while playing: the loop waits for its end.
  press('KeyL', 'l', win);
  play.click();
  if (!(await until(() => d.querySelector('.pill.loop')))) return { at: lang, problems: ['no loop pill'] };
  await settled(win);
  const pills = [...d.querySelectorAll('.status .pill')];
  const rect = (el) => el.getBoundingClientRect();
  const canvas = rect(d.querySelector('canvas.stage-canvas'));
  const problems = [];
  const named = (p) => `"${p.textContent}"`;
  if (pills.length < 5) problems.push(`${pills.length} pills, not the bar, the loop, two registers and the mode`);
  pills.forEach((p, i) => {
    const r = rect(p);
    if (r.left < 0 || r.right > width) problems.push(`${named(p)} runs out of the window (${r.left}–${r.right})`);
    if (r.bottom > canvas.top + 0.5) problems.push(`${named(p)} reaches into the drawing (${r.bottom} > ${canvas.top})`);
    for (const q of pills.slice(i + 1)) {
      const s = rect(q);
      if (r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom) problems.push(`${named(p)} lies over ${named(q)}`);
    }
  });
  // The drawing keeps room for the instrument.
  if (canvas.height < 0.45 * rect(d.querySelector('.stage-wrap')).height) problems.push(`the drawing is only ${canvas.height} px high`);
  const at = `${lang} ${width} × ${height}`;
  return problems.length === 0 && d.documentElement.lang === lang ? null : { at, lang: d.documentElement.lang, problems, pills: pills.map((p) => [p.textContent, rect(p).top, rect(p).bottom]) };
}
const wrong = [];
for (const frame of PILLS) {
  const problem = await look(frame);
  if (problem) wrong.push(problem);
}
return wrong.length === 0 || wrong;
