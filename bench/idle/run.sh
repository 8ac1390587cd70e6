#!/usr/bin/env bash
# What a piece left open costs, and how soon a press is heard after the output rested
# (needs the built page driver and pulseaudio; bash scripts/setup.sh --test):
#   bash bench/idle/run.sh [SECONDS]
# A demo is opened and not played for SECONDS (default 40): the processor time of the
# web view's web process, of the sound server (a private one, with a null sink, as the
# end-to-end runner has) and of the shell (the program's own process) over that time, in
# per cent of one processor. Then PRESSES (5) presses of Space, each once the output has
# rested (its context suspended, or 8 s after the pause where it never is), with the
# count-in on and both hands muted, so the first sound is the first click: the time from
# the key to that click's first sample on the sink (late by at most the monitor's latency);
# a press made before the sink's recording delivered anything shows as "-", not measured.
# Prints one JSON line; exit status 1 when a target is missed:
#   web process <= 1 %, sound server <= 0.5 %, every press heard within 150 ms.
# Pin it as the other benchmarks: taskset -c 0,1 bash bench/idle/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/lib/under-xvfb.sh" "$@"
seconds="${1:-40}"
presses="${BREVINO_IDLE_PRESSES:-5}"
driver="${BREVINO_DRIVER:-$root/build/tests/brevino-page-driver}"
[ -x "$driver" ] || { echo "build the page driver first (bash scripts/build.sh)" >&2; exit 2; }
. "$root/tests/e2e/lib/sound-server.sh"
sound_server_start "$work/sound"
onsets_pid=""
cleanup() {
  [ -n "$onsets_pid" ] && kill "$onsets_pid" 2>/dev/null
  sound_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/profile"

cat >"$work/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, countIn: true, metronome: false, silent: { R: true, L: true } }));
return true;
JS
cat >"$work/open.js" <<'JS'
await chooseDemo('ode-to-joy');
if (!(await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 60000))) return 'the demo did not open';
return 'open';
JS
cat >"$work/idle.js" <<JS
// The measure, then time for the recorder of the sink to start.
await wait($seconds * 1000 + 4000);
return 'idle';
JS
cat >"$work/presses.js" <<JS
const play = () => \$('[data-action="play"]');
const playing = () => play().getAttribute('aria-label') === 'Pause';
const context = () => window.__audioContextsMade.at(-1);
const out = [];
const toStart = () => document.querySelector('footer.transport button[aria-label="To the start"]');
for (let i = 0; i < $presses; i++) {
  // From the start each time, so that the count-in plays out before the pause.
  toStart().click();
  if (!(await until(() => Number(\$('.seek').value) === 0, 10000, 10))) return { press: i, stuck: 'at the start' };
  const rested = await until(() => context().state === 'suspended', 8000, 5);
  const at = Date.now();
  press('Space', ' ');
  if (!(await until(playing, 20000, 5))) return { press: i, stuck: 'not playing' };
  await until(() => Number(\$('.seek').value) > 0.3, 30000, 20);
  press('Space', ' ');
  if (!(await until(() => !playing(), 10000, 10))) return { press: i, stuck: 'not pausing' };
  out.push({ at: at / 1000, rested });
}
return out;
JS

"$driver" --profile "$work/profile" "$work/store.js" >/dev/null 2>"$work/driver.log"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
web_pids() { for p in $(pgrep -P "$1"); do [ "$(cat /proc/$p/comm 2>/dev/null)" = WebKitWebProces ] && echo "$p"; done; }
hz="$(getconf CLK_TCK)"
exec 3< <("$driver" --profile "$work/profile" --init-script "$root/tests/e2e/lib/page.js" \
  --init-script "$root/tests/e2e/lib/audio-contexts.js" --script-timeout 300 \
  "$work/open.js" "$work/idle.js" "$work/presses.js" 2>>"$work/driver.log")
shell_pid="$(pgrep -n -f "$work/open.js" || true)"
read -r opened <&3
[ "$opened" = '"open"' ] || { echo "the page: $opened" >&2; tail -n 20 "$work/driver.log" >&2; exit 1; }
web="$(web_pids "$shell_pid" | head -n 1)"
[ -n "$web" ] || { echo "no web process under $shell_pid" >&2; exit 1; }
t0="$(date +%s.%N)"
w0="$(ticks "$web")" s0="$(ticks "$sound_server_pid")" h0="$(ticks "$shell_pid")"
sleep "$seconds"
w1="$(ticks "$web")" s1="$(ticks "$sound_server_pid")" h1="$(ticks "$shell_pid")"
t1="$(date +%s.%N)"
# Recorded only now: its stream of silence would keep the sound server busy.
python3 "$root/tests/e2e/lib/sink_onsets.py" "$BREVINO_E2E_SINK" --quiet 0.3 >"$work/onsets.json" &
onsets_pid=$!
read -r idle <&3
read -r pressed <&3
exec 3<&-
sleep 0.5
kill "$onsets_pid"
wait "$onsets_pid" 2>/dev/null || true
onsets_pid=""
WALL="$(echo "$t1 - $t0" | bc)" HZ="$hz" W="$((w1 - w0))" S="$((s1 - s0))" H="$((h1 - h0))" \
PRESSED="$pressed" ONSETS="$(cat "$work/onsets.json")" node -e '
const e = process.env;
const pct = (t) => Math.round(10000 * Number(t) / Number(e.HZ) / Number(e.WALL)) / 100;
const presses = JSON.parse(e.PRESSED);
if (!Array.isArray(presses)) { console.log(JSON.stringify({ error: presses })); process.exit(1); }
const { onsets, since } = JSON.parse(e.ONSETS);
// A press before the recording delivered its first sample is not measured (shown as "-"):
// its click was never recorded, and the next onset would be a later click.
const measured = (p) => since !== null && p.at >= since;
const heard = presses.map((p) => {
  if (!measured(p)) return "-";
  const o = onsets.find((t) => t >= p.at - 0.01);
  return o === undefined ? null : Math.round((o - p.at) * 1000);
});
const timed = heard.filter((ms) => ms !== "-");
const r = {
  seconds: Number(e.WALL).toFixed(1), webProcessPct: pct(e.W), soundServerPct: pct(e.S), shellPct: pct(e.H),
  pressToSoundMs: heard, rested: presses.map((p) => p.rested),
};
const ok = r.webProcessPct <= 1 && r.soundServerPct <= 0.5 && timed.length > 0 && timed.every((ms) => ms !== null && ms <= 150);
console.log(JSON.stringify({ ...r, targets: ok ? "met" : "missed" }));
process.exit(ok ? 0 : 1);'
