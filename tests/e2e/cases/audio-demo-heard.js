// A demo played in the real window is heard: the page's engine reports its
// samples loaded (not the synthesised fallback) and sampled voices started,
// and the position moves.
const stage = () => $('main.stage-wrap');
const report = () => ({
  samples: stage()?.dataset.samples,
  sampled: Number(stage()?.dataset.sampledVoices),
  synth: Number(stage()?.dataset.synthVoices),
});
await chooseDemo('button-accordion-demo');
const opened = await until(() => $('h1').textContent === 'Evening Waltz' && $('.seek')?.value === '0');
await wait(300);
const before = report();
const play = $('[data-action="play"]');
play.click();
const playing = await until(() => play.getAttribute('aria-label') === 'Pause', 20000);
const heard = await until(() => report().samples === 'loaded' && report().sampled > 0);
const first = report();
await until(() => report().sampled > first.sampled && Number($('.seek').value) > 0.5, 30000);
const during = { ...report(), seek: Number($('.seek').value) };
play.click();
await until(() => play.getAttribute('aria-label') === 'Play');
const r = {
  opened,
  playing,
  heard,
  // nothing has sounded before play
  silentBefore: before.sampled === 0 && before.synth === 0,
  // sampled voices go on starting while it plays
  more: during.sampled > first.sampled && during.samples === 'loaded',
  moved: during.seek > 0.5,
};
return Object.values(r).every(Boolean) || { ...r, before, first, during };
