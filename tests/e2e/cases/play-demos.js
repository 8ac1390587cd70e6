// Each demo from the Demo select: it opens with its title, plays, and once the position
// has moved the drawn frame and the bar and beat text have
// moved too; pause holds it.
const frameHash = () => {
  const c = $('canvas.stage-canvas');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let i = 0; i < data.length; i += 97) h = (h * 31 + data[i]) | 0;
  return h;
};
const shown = {
  'button-accordion-demo': ['Evening Waltz', 'Button accordion, B-griff'],
  'piano-accordion-demo': ['Evening Waltz', 'Piano accordion'],
  'ode-to-joy': ['Ode to Joy', 'Button accordion, B-griff'],
};
const results = {};
for (const [name, [title, instrument]] of Object.entries(shown)) {
  const select = await chooseDemo(name);
  const opened = await until(() => $('h1').textContent === title && $('.subtitle')?.textContent === instrument && $('.seek')?.value === '0');
  await wait(300);
  const play = $('[data-action="play"]');
  const before = { seek: Number($('.seek').value), pill: $('.status .pill').textContent, frame: frameHash() };
  const pressed = performance.now();
  play.click();
  await until(() => play.getAttribute('aria-label') === 'Pause', 20000);
  // Moved by at least 0.6 s of music, and not far ahead of the time since the press (the
  // web view's clock may run ahead by what its sound output buffers).
  await until(() => Number($('.seek').value) >= 0.6, 30000);
  // The stage draws in its own animation frames, which a busy machine may space out, and
  // the first beat may last longer than 0.6 s.
  await until(() => frameHash() !== before.frame && $('.status .pill').textContent !== before.pill);
  const after = { seek: Number($('.seek').value), pill: $('.status .pill').textContent, frame: frameHash(), time: $('.timeline span').textContent };
  const since = (performance.now() - pressed) / 1000;
  play.click();
  await until(() => play.getAttribute('aria-label') === 'Play');
  // Pausing holds the position last scheduled, which the shown one reaches at its next report.
  const paused = await steady(() => Number($('.seek').value));
  await wait(400);
  const still = Number($('.seek').value);
  const r = {
    opened,
    selectReset: select.value === '',
    moved: after.seek >= 0.6 && after.seek <= since + 1,
    drawn: after.frame !== before.frame,
    pill: after.pill !== before.pill && /\d/.test(after.pill),
    paused: paused === still && play.getAttribute('aria-label') === 'Play',
  };
  results[name] = Object.values(r).every(Boolean) || { ...r, before, after, paused, still };
  // Back to the start for the next piece.
  $('.buttons .round').click();
}
return Object.values(results).every((v) => v === true) || results;
