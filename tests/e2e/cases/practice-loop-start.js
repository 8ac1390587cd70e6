// A loop of bars 4–6 set in the loop dialog, twenty times over: stopped somewhere else
// each time, the loop button opens the dialog, the start 4 and the end 6 are typed into
// its number field and confirmed, then Play is pressed. The first position heard after
// the press lies in bar 4, the loop's first bar, never in the end bar the dialog showed.
const seek = () => $('input.seek');
const barAt = () => Number(/(\d+)/.exec($('.status .pill').textContent)[1]);
const play = () => $('button[data-action="play"]');
const loopButton = () => $('.practice .toggle');
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const type = (input, text) => {
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const dialogAt = (step) => $('.loop-dialog') && $('.loop-dialog .primary').textContent === step;

await chooseDemo('ode-to-joy');
if (!(await until(() => $('footer.transport') && seek()))) return { error: 'the demo did not open' };
// The seek bar's band marks the loop: its start is the start of the loop's first bar.
const loopStart = () => (parseFloat(seek().style.getPropertyValue('--loop-a')) / 100) * Number(seek().max);
const runs = [];
for (let i = 0; i < 20; i++) {
  // Stopped somewhere outside the loop, or inside it, before the dialog opens.
  // (the footer's round buttons: to start, bar back, play, bar forward)
  document.querySelectorAll('.buttons .round')[i % 2 ? 3 : 0].click();
  loopButton().click();
  if (!(await until(() => dialogAt('Next')))) return { error: 'no loop dialog', run: i, runs };
  type($('.loop-dialog input[type="number"]'), '4');
  $('.loop-dialog .primary').click();
  if (!(await until(() => dialogAt('Start loop')))) return { error: 'no end step', run: i, runs };
  type($('.loop-dialog input[type="number"]'), '6');
  $('.loop-dialog .primary').click();
  if (!(await until(() => !$('.loop-dialog') && loopButton().textContent === '4–6'))) return { error: 'the loop was not set', run: i, runs };
  const start = loopStart();
  const before = Number(seek().value);
  play().click();
  // The first position shown after it moved on from where it stood.
  let first = null;
  await until(() => {
    const p = Number(seek().value);
    if (p !== before) first = { position: p, bar: barAt() };
    return first !== null;
  }, 20000, 5);
  if (!first) return { error: 'the position never moved', run: i, runs };
  runs.push({ before, ...first, start });
  play().click();
  if (!(await until(() => play().getAttribute('aria-label') === 'Play'))) return { error: 'did not pause', run: i, runs };
  // Clears the loop, so that the next run sets it anew.
  loopButton().click();
  if (!(await until(() => loopButton().textContent === 'A–B'))) return { error: 'the loop was not cleared', run: i, runs };
}
const wrong = runs.filter((r) => r.bar !== 4 || r.position < r.start - 0.01);
return wrong.length === 0 || { wrong, runs };
