#!/usr/bin/env bash
# How much of a stall of the web view's web process its sound output rides over (needs
# the built page driver and pulseaudio; bash scripts/setup.sh --test):
#   bash bench/audio-stall/run.sh [MS...]
# For each stall length MS (default 40 80), the button-accordion demo (no rest anywhere)
# is played once, recorded from a private sound server's null sink, and while it plays
# the web process is stopped (SIGSTOP, then SIGCONT) for MS milliseconds STALLS (6)
# times, 2.5 s apart. A stall longer than what the output holds ahead comes out as a
# stretch of exact silence on the sink, about the stall less that hold; a longer one, or
# none at all after some stalls, shows how the output recovers. A busy machine's stalls
# are of this kind but not repeatable; these are. Prints one JSON line per length:
#   {"stallMs", "stalls", "parts", "silencesMs": [...]} (silences of 5 ms or more while playing)
# Compare an old and a new build back to back: taskset -c 0,1 bash bench/audio-stall/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/lib/under-xvfb.sh" "$@"
lengths=("$@")
[ "${#lengths[@]}" -gt 0 ] || lengths=(40 80)
stalls="${BREVINO_STALLS:-6}"
driver="${BREVINO_DRIVER:-$root/build/tests/brevino-page-driver}"
[ -x "$driver" ] || { echo "build the page driver first (bash scripts/build.sh)" >&2; exit 2; }
. "$root/tests/e2e/lib/sound-server.sh"
E2E_DIR="$root/tests/e2e"
. "$E2E_DIR/lib/sink.sh"
sound_server_start "$work/sound"
web=""
cleanup() {
  # Never leave the web process stopped.
  [ -n "$web" ] && kill -CONT "$web" 2>/dev/null
  sink_stop
  sound_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/profile"

cat >"$work/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, countIn: false, metronome: false, silent: { R: false, L: false } }));
return true;
JS
cat >"$work/open.js" <<'JS'
await chooseDemo('button-accordion-demo');
if (!(await until(() => $('h1').textContent === 'Evening Waltz' && $('footer.transport'), 60000))) return 'the demo did not open';
return 'open';
JS
cat >"$work/start.js" <<'JS'
$('[data-action="play"]').click();
if (!(await until(() => $('[data-action="play"]').getAttribute('aria-label') === 'Pause', 20000, 10))) return 'not playing';
return 'playing';
JS
cat >"$work/end.js" <<'JS'
if (!(await until(() => $('[data-action="play"]').getAttribute('aria-label') !== 'Pause', 90000, 50))) return 'did not end';
await wait(1500);
return 'ended';
JS

"$driver" --profile "$work/profile" "$work/store.js" >/dev/null 2>"$work/driver.log"
web_pids() { for p in $(pgrep -P "$1"); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ] && echo "$p"; done; }
for ms in "${lengths[@]}"; do
  sink_record "$work/sink.raw"
  exec 3< <("$driver" --profile "$work/profile" --init-script "$E2E_DIR/lib/page.js" --script-timeout 120 \
    "$work/open.js" "$work/start.js" "$work/end.js" 2>>"$work/driver.log")
  read -r opened <&3
  [ "$opened" = '"open"' ] || { echo "the page: $opened" >&2; tail -n 20 "$work/driver.log" >&2; exit 1; }
  shell_pid="$(pgrep -n -f "$work/open.js")"
  web="$(web_pids "$shell_pid" | head -n 1)"
  [ -n "$web" ] || { echo "no web process under $shell_pid" >&2; exit 1; }
  read -r started <&3
  [ "$started" = '"playing"' ] || { echo "the page: $started" >&2; exit 1; }
  seconds="$(awk -v ms="$ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  sleep 2
  for _ in $(seq "$stalls"); do
    kill -STOP "$web"
    sleep "$seconds"
    kill -CONT "$web"
    sleep 2.5
  done
  read -r ended <&3
  exec 3<&-
  web=""
  sink_stop
  [ "$ended" = '"ended"' ] || { echo "the page: $ended" >&2; exit 1; }
  python3 "$E2E_DIR/lib/sink_gaps.py" "$work/sink.raw" --rate "$sink_rate" --min 0.005 --split 1.0 |
    MS="$ms" STALLS="$stalls" python3 -c '
import json, os, sys
parts = json.load(sys.stdin)["parts"]
silences = [round(s[1] * 1000) for p in parts for s in p["silences"]]
print(json.dumps({"stallMs": int(os.environ["MS"]), "stalls": int(os.environ["STALLS"]), "parts": len(parts), "silencesMs": silences}))'
done
