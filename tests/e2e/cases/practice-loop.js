// An A–B loop set by the key L while a demo plays: marked in bar 2, closed in
// bar 3, it repeats bars 2–3. The shown position wraps from the loop's end to
// its start within one scheduler look-ahead (0.15 s) plus one position report
// (1/12 s), and never runs past the end.
const pillTexts = () => [...document.querySelectorAll('.status .pill')].map((p) => p.textContent);
const barNow = () => Number(/(\d+)/.exec(pillTexts()[0])[1]);
const pressL = () => press('KeyL', 'l');
await chooseDemo('ode-to-joy');
await until(() => $('footer.transport'));
await wait(300);
const play = $('button[data-action="play"]');
play.click();
if (!(await until(() => play.getAttribute('aria-label') === 'Pause', 5000))) return { error: 'did not start playing' };
const r = {};
await until(() => barNow() === 2, 8000, 20);
r.marked = pressL();
await wait(100);
r.waiting = [$('.practice .toggle').textContent, pillTexts()[1]];
await until(() => barNow() === 3, 8000, 20);
pressL();
await wait(100);
r.looping = [$('.practice .toggle').textContent, pillTexts()[1]];

const seek = $('input.seek');
const duration = Number(seek.max);
const pct = (name) => parseFloat(seek.style.getPropertyValue(name)) / 100;
const start = pct('--loop-a') * duration;
const end = pct('--loop-b') * duration;
r.bounds = [start, end];

// Watch the shown position for two and a half loops.
const samples = [];
const until2 = Date.now() + 2.5 * (end - start) * 1000;
while (Date.now() < until2) {
  samples.push(Number(seek.value));
  await wait(15);
}
play.click();
const wraps = [];
for (let i = 1; i < samples.length; i++) {
  if (samples[i] < samples[i - 1] - (end - start) / 2) wraps.push([samples[i - 1], samples[i]]);
}
r.wraps = wraps;
r.range = [Math.min(...samples), Math.max(...samples)];
const slack = 0.15 + 1 / 12 + 0.05;
const ok =
  r.marked === true &&
  r.waiting[0] === '2–?' && r.waiting[1] === 'Loop from bar 2 — choose the end' &&
  r.looping[0] === '2–3' && r.looping[1] === 'Loop: bars 2–3' &&
  end > start && wraps.length >= 2 &&
  wraps.every(([a, b]) => a >= end - slack && a <= end + 0.15 && b >= start - 0.01 && b <= start + slack) &&
  r.range[1] <= end + 0.15;
return ok || r;
