// The footer's controls on a demo: bar forward and back, to the start, the seek bar,
// tempo 50 % (the rate button and half the speed), the rate reset, the two toggles.
const pill = () => $('.status .pill').textContent;
const seek = () => Number($('.seek').value);
const click = async (el) => {
  el.click();
  await wait(150);
};
await chooseDemo('ode-to-joy');
await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'));
await wait(300);
const [toStart, back, play, forward] = document.querySelectorAll('.buttons .round');
const r = {};

await click(forward);
r.forward1 = pill();
await click(forward);
r.forward2 = pill();
await click(back);
r.back = pill();
await click(toStart);
r.start = [pill(), $('.timeline span').textContent];

// Half tempo: the slider, the rate button, and the heard position moving at half speed.
const tempo = $('.tempo input[type=range]');
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
setter.call(tempo, '50');
tempo.dispatchEvent(new Event('input', { bubbles: true }));
await wait(150);
const rate = $('button.rate');
r.rate = [rate.textContent, rate.className];
await click(play);
await until(() => play.getAttribute('aria-label') === 'Pause', 20000);
// Score seconds per second of the clock, once the position moves: half of it at 50 %.
await until(() => seek() > 0);
const [p0, w0] = [seek(), performance.now()];
await until(() => performance.now() - w0 >= 2000 && seek() > p0);
const [p1, w1] = [seek(), performance.now()];
await click(play);
r.halfSpeed = (p1 - p0) / ((w1 - w0) / 1000);
await click(rate);
r.reset = [rate.textContent, rate.className];

// The seek bar moves the position and the bar and beat text.
setter.call($('.seek'), '10');
$('.seek').dispatchEvent(new Event('input', { bubbles: true }));
await wait(200);
r.seek = [$('.timeline span').textContent, pill()];

const metronome = [...document.querySelectorAll('.practice .toggle')].find((b) => b.title.startsWith('Metronome'));
await click(metronome);
r.metronome = [metronome.className, JSON.parse(localStorage.getItem('brevino.settings')).metronome];

const ok =
  r.forward1 === 'Bar 2, beat 1' && r.forward2 === 'Bar 3, beat 1' && r.back === 'Bar 2, beat 1' &&
  r.start[0] === 'Bar 1, beat 1' && r.start[1] === '0:00' &&
  r.rate[0] === '50%' && r.rate[1] === 'rate on' &&
  r.halfSpeed > 0.3 && r.halfSpeed < 0.7 &&
  r.reset[0] === '100%' && r.reset[1] === 'rate' &&
  r.seek[0] === '0:10' && r.seek[1] !== 'Bar 1, beat 1' &&
  r.metronome[0] === 'toggle on' && r.metronome[1] === true;
return ok || r;
