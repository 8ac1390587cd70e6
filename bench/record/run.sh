#!/usr/bin/env bash
# Video recording benchmark in the real window (needs the built page driver, ffmpeg):
#   bash bench/record/run.sh [SECONDS]
# The busiest demo, looped over all its bars, plays for SECONDS (default 60) in the
# 1280 × 800 window three times: without recording, recording landscape, recording
# portrait. Each recording is read back with ffprobe and ffmpeg. Prints one JSON line
# per run and a summary with the targets; exit status 1 when a target is missed.
#   distinct frames per played second (a frame repeating the one before does not count;
#     the still start before the heard clock moves is left out)     target >= 29.5
#   drift: the end of the audio stream against the end of the video   target <= 33 ms
#   screen frame-interval median, recording against not              target <= +2 ms
#   peak resident memory of all the program's processes above the same playback
#     without recording                                               target <= 2 x file size
#   file size per minute; time from pause to the file written         target <= 2 s
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
driver="${BREVINO_DRIVER:-$root/build/tests/brevino-page-driver}"
[ -x "$driver" ] || { echo "build the page driver first (bash scripts/build.sh)" >&2; exit 2; }
command -v ffprobe >/dev/null || { echo "ffprobe is needed (bash scripts/setup.sh)" >&2; exit 2; }
seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] && ((seconds >= 10)) || { echo "SECONDS must be a whole number from 10" >&2; exit 64; }
work="$(mktemp -d /tmp/brevino-record-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/record/page.ts BrevinoRecordBench "$work/bench.js")
{ cat "$work/bench.js"; echo "return await BrevinoRecordBench.run({ seconds: $seconds });"; } >"$work/run.js"

# The resident MiB of a process and all its descendants.
source "$root/bench/lib/tree-rss.sh"

# One run: MODE is none, landscape or portrait; prints the page's JSON with the peak memory.
cat >"$work/inner.sh" <<SH
set -euo pipefail
$(declare -f tree_rss)
mode=\$1
if [ "\$mode" = none ]; then settings='{"record":false}'; else settings="{\"record\":true,\"recordFormat\":\"\$mode\"}"; fi
echo "localStorage.setItem('brevino.settings', JSON.stringify(\$settings));" >"$work/settings-\$mode.js"
"$driver" --script-timeout $((seconds + 120)) --init-script "$work/settings-\$mode.js" \
  --save-answer "$work/\$mode.mp4" "$work/run.js" >"$work/out-\$mode" 2>"$work/stderr-\$mode" &
pid=\$!
peak=0
while kill -0 \$pid 2>/dev/null; do
  read -r mib _ < <(tree_rss \$pid)
  ((mib > peak)) && peak=\$mib
  sleep 0.25
done
wait \$pid
echo "{\"peakMiB\":\$peak,\"page\":\$(tail -n 1 "$work/out-\$mode")}"
SH

for mode in none landscape portrait; do
  HOME="$work/home-$mode" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh" "$mode" >"$work/run-$mode" ||
    { tail -n 20 "$work/stderr-$mode" >&2; cat "$work/out-$mode"; exit 1; }
  cat "$work/run-$mode"
  if [ "$mode" != none ]; then
    ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,start_time,duration,bit_rate:format=format_name,size \
      -of json "$work/$mode.mp4" >"$work/probe-$mode"
    ffmpeg -v error -i "$work/$mode.mp4" -map 0:v -fps_mode passthrough -f framemd5 - >"$work/md5-$mode"
  fi
done

python3 - "$work" "$seconds" <<'PY'
import json, statistics, sys
work, seconds = sys.argv[1], int(sys.argv[2])
run = lambda m: json.load(open(f'{work}/run-{m}'))
base = run('none')
summary, ok = {'seconds': seconds, 'demo': base['page'].get('demo'), 'screenMedianMsWithout': base['page']['frameIntervalMedianMs']}, True
for mode in ('landscape', 'portrait'):
    r, probe = run(mode), json.load(open(f'{work}/probe-{mode}'))
    lines = open(f'{work}/md5-{mode}').read().splitlines()
    tb = next(l for l in lines if l.startswith('#tb 0:')).split(':')[1].strip().split('/')
    rows = [[c.strip() for c in l.split(',')] for l in lines if not l.startswith('#')]
    hashes = [x[5] for x in rows]
    distinct = sum(1 for i, h in enumerate(hashes) if i == 0 or h != hashes[i - 1])
    moving = next((i for i, h in enumerate(hashes) if h != hashes[0]), len(hashes))
    still = int(rows[moving][2]) * int(tb[0]) / int(tb[1]) if moving < len(rows) else 0
    v = next(s for s in probe['streams'] if s['codec_type'] == 'video')
    a = next(s for s in probe['streams'] if s['codec_type'] == 'audio')
    v_end = float(v.get('start_time', 0)) + float(v['duration'])
    a_end = float(a.get('start_time', 0)) + float(a['duration'])
    size = int(probe['format']['size'])
    played = r['page']['played']
    res = {
        'codecs': [probe['format']['format_name'], v['codec_name'], a['codec_name'], f"{v['width']}x{v['height']}"],
        'played': round(played, 3), 'videoSeconds': round(float(v['duration']), 3),
        'distinctPerPlayedSecond': round(distinct / (played - still), 2), 'stillStartSeconds': round(still, 3),
        'driftMs': round(abs(a_end - v_end) * 1000, 1),
        'screenMedianMs': r['page']['frameIntervalMedianMs'],
        'extraPeakMiB': r['peakMiB'] - base['peakMiB'], 'fileMiB': round(size / 2**20, 1),
        'fileMiBPerMinute': round(size / 2**20 / float(v['duration']) * 60, 1),
        'videoMbitPerSecond': round(int(v['bit_rate']) / 1e6, 2),
        'pauseToWrittenMs': r['page']['saveMs'], 'toast': r['page']['toast'],
    }
    res['ok'] = {
        'frames': res['distinctPerPlayedSecond'] >= 29.5, 'drift': res['driftMs'] <= 33,
        'screen': res['screenMedianMs'] - summary['screenMedianMsWithout'] <= 2,
        'memory': res['extraPeakMiB'] <= 2 * size / 2**20,
        'save': res['pauseToWrittenMs'] is not None and res['pauseToWrittenMs'] <= 2000 * seconds / 60,
    }
    ok = ok and all(res['ok'].values())
    summary[mode] = res
summary['ok'] = ok
print(json.dumps({'summary': summary}))
sys.exit(0 if ok else 1)
PY
