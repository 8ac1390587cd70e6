// An A–B loop set by the key L while a demo plays: marked in bar 2, closed in
// bar 3, it repeats bars 2–3. The shown position wraps from the loop's end to
// its start within one scheduler look-ahead (0.15 s) plus one position report
// (1/12 s), beyond the time between two looks at it, and never runs past the end.
const pillTexts = () => [...document.querySelectorAll('.status .pill')].map((p) => p.textContent);
const barNow = () => Number(/(\d+)/.exec(pillTexts()[0])[1]);
const pressL = () => press('KeyL', 'l');
await chooseDemo('ode-to-joy');
await until(() => $('footer.transport'));
await wait(300);
const play = $('button[data-action="play"]');
play.click();
if (!(await until(() => play.getAttribute('aria-label') === 'Pause', 20000))) return { error: 'did not start playing' };
const r = {};
await until(() => barNow() === 2, 20000, 20);
r.marked = pressL();
await wait(100);
r.waiting = [$('.practice .toggle').textContent, pillTexts()[1]];
await until(() => barNow() === 3, 20000, 20);
pressL();
await wait(100);
r.looping = [$('.practice .toggle').textContent, pillTexts()[1]];

const seek = $('input.seek');
const duration = Number(seek.max);
const pct = (name) => parseFloat(seek.style.getPropertyValue(name)) / 100;
const start = pct('--loop-a') * duration;
const end = pct('--loop-b') * duration;
r.bounds = [start, end];

// Watch the shown position (with the moment of each look) until it has wrapped twice.
const samples = [];
const wraps = [];
await until(() => {
  samples.push([Number(seek.value), performance.now() / 1000]);
  const n = samples.length;
  if (n > 1 && samples[n - 1][0] < samples[n - 2][0] - (end - start) / 2) wraps.push([samples[n - 2], samples[n - 1]]);
  return wraps.length >= 2;
}, 60000, 15);
play.click();
r.wraps = wraps;
const positions = samples.map(([p]) => p);
r.range = [Math.min(...positions), Math.max(...positions)];
// One scheduler look-ahead and one position report; the looks themselves may come late on a
// busy machine, so a wrap is placed within the time between the two looks around it.
const slack = 0.15 + 1 / 12 + 0.05;
const ok =
  r.marked === true &&
  r.waiting[0] === '2–?' && r.waiting[1] === 'Loop from bar 2 — choose the end' &&
  r.looping[0] === '2–3' && r.looping[1] === 'Loop: bars 2–3' &&
  end > start && wraps.length >= 2 &&
  wraps.every(([[a, ta], [b, tb]]) => {
    const gap = tb - ta;
    return a >= end - slack - gap && a <= end + 0.15 && b >= start - 0.01 && b <= start + slack + gap;
  }) &&
  r.range[1] <= end + 0.15;
return ok || r;
