# Every click of a count-in sounds, from the first: twenty starts of the count-in with
# both hands muted and the metronome off, each after a pause, the last three once the
# output has rested (its context suspended while idle), recorded from the run's null
# sink. The one-bar count-in of the 4/4 demo is four clicks; each start must give
# four, none of them much fainter than a plain click. (After a stretch of exact silence
# the web view's output once lost the start of the next sound: the first click came
# out faint, or not at all, in more than half of the starts.)
set -euo pipefail
. "$E2E_DIR/lib/sink.sh"
trap sink_stop EXIT
profile="$CASE_TMP/profile"
mkdir -p "$profile"
starts=20
rested=3

cat >"$CASE_TMP/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, countIn: true, metronome: false, silent: { R: true, L: true } }));
return true;
JS
cat >"$CASE_TMP/starts.js" <<JS
await chooseDemo('ode-to-joy');
if (!(await until(() => \$('h1').textContent === 'Ode to Joy' && \$('footer.transport'), 20000))) return 'the demo did not open';
const play = () => \$('[data-action="play"]');
const playing = () => play().getAttribute('aria-label') === 'Pause';
const toStart = () => document.querySelector('footer.transport button[aria-label="To the start"]');
const context = () => window.__audioContextsMade.at(-1);
for (let i = 0; i < $starts; i++) {
  toStart().click();
  if (!(await until(() => Number(\$('.seek').value) === 0, 10000, 10))) return { start: i, stuck: 'at the start' };
  if (i >= $starts - $rested && !(await until(() => context().state === 'suspended', 30000, 10))) {
    return { start: i, stuck: 'the output did not rest', log: window.__audioContexts };
  }
  play().click();
  if (!(await until(playing, 20000, 10))) return { start: i, stuck: 'not playing' };
  // The position holds through the count-in; once the music moves, it is over.
  if (!(await until(() => Number(\$('.seek').value) > 0.3, 30000, 10))) return { start: i, stuck: 'in the count-in' };
  play().click();
  if (!(await until(() => !playing(), 10000, 10))) return { start: i, stuck: 'not pausing' };
  // A stretch of silence before the next start, as between a user's tries.
  await wait(1200);
}
return true;
JS

out="$("$DRIVER" --profile "$profile" "$CASE_TMP/store.js" 2>"$CASE_TMP/driver.log")"
[ "$out" = true ] || { echo "storing the settings: $out"; exit 1; }
sink_record "$CASE_TMP/sink.raw"
page="$("$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" --init-script "$E2E_DIR/lib/audio-contexts.js" --script-timeout 280 "$CASE_TMP/starts.js" 2>>"$CASE_TMP/driver.log")"
sink_stop
[ "$page" = true ] || { echo "page: $page"; exit 1; }
clicks="$(node "$E2E_DIR/audio/click-onsets.mjs" "$CASE_TMP/sink.raw")"
CLICKS="$clicks" STARTS="$starts" node -e '
const { groups } = JSON.parse(process.env.CLICKS);
const starts = Number(process.env.STARTS);
const peaks = groups.flatMap((g) => g.slice(1).map((c) => c.peakDb)).sort((a, b) => a - b);
const plain = peaks[Math.floor(peaks.length / 2)];
const faint = [];
groups.forEach((g, i) => g.forEach((c, k) => { if (c.peakDb < plain - 6) faint.push({ start: i + 1, click: k + 1, peakDb: c.peakDb }); }));
const counts = groups.map((g) => g.length);
const ok = groups.length === starts && counts.every((n) => n === 4) && faint.length === 0;
console.log(JSON.stringify({ starts: groups.length, counts, plainClickDb: plain, faint, firstClicksDb: groups.map((g) => g[0].peakDb) }));
process.exit(ok ? 0 : 1);'
