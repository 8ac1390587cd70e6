#!/usr/bin/env bash
# Video recording benchmark in the real window (needs the built page driver, ffmpeg):
#   bash bench/record/run.sh [SECONDS] [SIZE...]
# The busiest demo, looped over all its bars, plays for SECONDS (default 60) in each window
# SIZE ("window", the configured 1280 × 800, and "full", 1920 × 1080 as in full screen;
# default both), three times: without recording, recording landscape, recording portrait.
# Each take is read back with ffprobe and ffmpeg. Prints one JSON line per run and a summary
# with the targets; exit status 1 when a target is missed.
#   distinct frames per played second (a frame repeating the one before does not count;
#     the still start before the heard clock moves is left out)     target >= 29.5
#   drift: the end of the last audio packet against the end of the video target <= 33 ms
#   screen frame-interval median, recording against not              target <= +2 ms
#   peak resident memory of all the program's processes above the same playback
#     without recording (and per process)                             told; memory.sh has the rule
#   file size per minute (MB, 10^6 bytes)                            target <= 15 MB
#   key frames per second of video                                  target <= 1
#   SSIM of the take's frames against the frames the worker drew (every 149th, compared
#     in yuv420p; the same drawn frames through x264 medium crf 18 told for scale; against.py;
#     the first frame's told on its own)
#                                                                     target >= 0.99
#   the first note's sound against its picture: where the first presses' sound begins in
#     the file after its edit list and priming tag, found by correlation with those presses rendered alone
#     offline, against their score time less the position the take's first frame shows
#     (the first sound above -50 dB is told too: the attack takes a while to reach it)  target within 10 ms
#   time from pause to the save dialog (it asks while the take is finished)  target <= 2 s
#   time from pause to the file written, and where it went:
#     drain (the output latency heard out), the worker (frames still waiting, encoders'
#     flush, muxer), the file to the page, the dialog, the take still being finished after
#     its answer, the write (to the shell, disk, fsync)                target <= 2 s a minute
# BREVINO_RECORD_SHAPES="landscape" records one shape only; BREVINO_RECORD_KEEP=DIR keeps the takes there.
# Run it with nothing else running; pinned to two processors: taskset -c 0,1 bash ...
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" record-bench
command -v ffprobe >/dev/null || { echo "ffprobe is needed (bash scripts/setup.sh --test)" >&2; exit 2; }
seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] && ((seconds >= 10)) || { echo "SECONDS must be a whole number from 10" >&2; exit 64; }
shift || true
sizes=("${@:-window}")
(($# == 0)) && sizes=(window full)
for s in "${sizes[@]}"; do [[ "$s" == window || "$s" == full ]] || { echo "SIZE is window or full" >&2; exit 64; }; done
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/record/page.ts BrevinoRecordBench "$work/bench.js")
{ cat "$work/bench.js"; echo "return await BrevinoRecordBench.run({ seconds: $seconds });"; } >"$work/run.js"

# Peak resident memory of a process tree, in all and per kind of process (MiB), sampled.
cat >"$work/peaks.py" <<'PY'
import json, os, sys, time
root = int(sys.argv[1])
def tree():
    kids = {}
    for d in os.listdir('/proc'):
        if d.isdigit():
            try:
                kids.setdefault(int(open(f'/proc/{d}/stat').read().rsplit(')', 1)[1].split()[1]), []).append(int(d))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += kids.get(p, [])
    return out
peak, each = 0, {}
while os.path.exists(f'/proc/{root}') and open(f'/proc/{root}/stat').read().split()[2] != 'Z':
    now = {}
    for p in tree():
        try:
            name = open(f'/proc/{p}/comm').read().strip()
            if name in ('Xvfb', 'xvfb-run', 'xauth'):
                continue  # the display, not the program
            kb = next(int(l.split()[1]) for l in open(f'/proc/{p}/status') if l.startswith('VmRSS:'))
        except (OSError, StopIteration):
            continue
        now[name] = now.get(name, 0) + kb // 1024
    peak = max(peak, sum(now.values()))
    for k, v in now.items():
        each[k] = max(each.get(k, 0), v)
    time.sleep(0.25)
print(json.dumps({'peakMiB': peak, 'peaks': each}))
PY

# One run: MODE is none, landscape or portrait, SIZE window or full; prints the page's JSON with the peaks.
run() {  # mode size
  local mode=$1 size=$2 settings extra=()
  if [ "$mode" = none ]; then settings='{"record":false}'; else settings="{\"record\":true,\"recordFormat\":\"$mode\"}"; fi
  [ "$size" = full ] && extra=(--window-size 1920x1080)
  echo "localStorage.setItem('brevino.settings', JSON.stringify($settings));" >"$work/settings-$mode.js"
  HOME="$work/home-$mode-$size" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$driver" --script-timeout $((2 * seconds + 120)) "${extra[@]}" --init-script "$work/settings-$mode.js" \
    --save-answer "$work/$mode-$size.mp4" "$work/run.js" >"$work/out-$mode-$size" 2>"$work/stderr-$mode-$size" &
  local pid=$!
  python3 "$work/peaks.py" "$pid" >"$work/peaks-$mode-$size"
  wait "$pid" || { tail -n 20 "$work/stderr-$mode-$size" >&2; cat "$work/out-$mode-$size"; return 1; }
  python3 -c 'import json,sys; p=json.load(open(sys.argv[1])); p["page"]=json.loads(open(sys.argv[2]).read().splitlines()[-1]); print(json.dumps(p))' \
    "$work/peaks-$mode-$size" "$work/out-$mode-$size" >"$work/run-$mode-$size"
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); [r["page"].pop(k, None) for k in ("references", "firstSound")]; print(json.dumps(r))' "$work/run-$mode-$size"
  if [ "$mode" != none ]; then
    ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,start_time,duration,bit_rate:format=format_name,size \
      -of json "$work/$mode-$size.mp4" >"$work/probe-$mode-$size"
    ffmpeg -nostdin -v error -i "$work/$mode-$size.mp4" -map 0:v -fps_mode passthrough -f framemd5 - >"$work/md5-$mode-$size"
    # The first sound in the file as players give it (after its edit list and priming tag): where the sound is first above -50 dB.
    ffmpeg -nostdin -hide_banner -i "$work/$mode-$size.mp4" -map 0:a -af silencedetect=n=-50dB:d=0.001 -f null - 2>&1 |
      sed -n 's/.*silence_end: \([0-9.]*\).*/\1/p' | head -n 1 >"$work/sound-$mode-$size"
    ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$work/$mode-$size.mp4" | grep -c K >"$work/keys-$mode-$size" || true
    # The sound's end: its last packet's (a start skipped by a priming tag moves the stream's start, not its end).
    ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0 "$work/$mode-$size.mp4" | tail -n 1 >"$work/audio-end-$mode-$size"
    python3 "$root/bench/record/against.py" "$work" "$mode" "$size" >"$work/against-$mode-$size"
    if [ -n "${BREVINO_RECORD_KEEP:-}" ]; then mkdir -p "$BREVINO_RECORD_KEEP" && cp "$work/$mode-$size.mp4" "$BREVINO_RECORD_KEEP/"; fi
  fi
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $(taskset -pc $$ | sed 's/.*: //') in use" >&2
read -r -a shapes <<<"${BREVINO_RECORD_SHAPES:-landscape portrait}"
for size in "${sizes[@]}"; do
  for mode in none "${shapes[@]}"; do run "$mode" "$size"; done
done

python3 - "$work" "$seconds" "${shapes[*]}" "${sizes[@]}" <<'PY'
import json, sys
work, seconds, shapes, sizes = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), sys.argv[4:]
run = lambda m, s: json.load(open(f'{work}/run-{m}-{s}'))
summary, ok = {'seconds': seconds}, True
for size in sizes:
    base = run('none', size)
    summary[size] = {'screenMedianMsWithout': base['page']['frameIntervalMedianMs']}
    for mode in shapes:
        r, probe = run(mode, size), json.load(open(f'{work}/probe-{mode}-{size}'))
        lines = open(f'{work}/md5-{mode}-{size}').read().splitlines()
        tb = next(l for l in lines if l.startswith('#tb 0:')).split(':')[1].strip().split('/')
        rows = [[c.strip() for c in l.split(',')] for l in lines if not l.startswith('#')]
        hashes = [x[5] for x in rows]
        distinct = sum(1 for i, h in enumerate(hashes) if i == 0 or h != hashes[i - 1])
        moving = next((i for i, h in enumerate(hashes) if h != hashes[0]), len(hashes))
        still = int(rows[moving][2]) * int(tb[0]) / int(tb[1]) if moving < len(rows) else 0
        v = next(s for s in probe['streams'] if s['codec_type'] == 'video')
        a = next(s for s in probe['streams'] if s['codec_type'] == 'audio')
        # A WebM tells no stream's length: the last frame's end then.
        v_seconds = float(v['duration']) if 'duration' in v else (int(rows[-1][2]) + int(rows[-1][3])) * int(tb[0]) / int(tb[1])
        v_end = float(v.get('start_time', 0)) + v_seconds
        a_end = sum(float(x) for x in open(f'{work}/audio-end-{mode}-{size}').read().strip().split(','))
        size_bytes = int(probe['format']['size'])
        page = r['page']
        against = json.load(open(f'{work}/against-{mode}-{size}'))
        played = page['played']
        res = {
            'codecs': [probe['format']['format_name'], v['codec_name'], a['codec_name'], f"{v['width']}x{v['height']}"],
            'played': round(played, 3), 'videoSeconds': round(v_seconds, 3),
            'distinctPerPlayedSecond': round(distinct / (played - still), 2), 'stillStartSeconds': round(still, 3),
            'driftMs': round(abs(a_end - v_end) * 1000, 1),
            'screenMedianMs': page['frameIntervalMedianMs'],
            'extraPeakMiB': r['peakMiB'] - base['peakMiB'],
            'extraPeakMiBPerProcess': {k: v - base['peaks'].get(k, 0) for k, v in r['peaks'].items() if v - base['peaks'].get(k, 0) > 5},
            'fileMiB': round(size_bytes / 2**20, 1),
            'fileMiBPerMinute': round(size_bytes / 2**20 / v_seconds * 60, 1),
            'fileMBPerMinute': round(size_bytes / 1e6 / v_seconds * 60, 1),
            # Its first presses' sound, found by its shape, against the frames that show them.
            'soundAfterPictureMs': against['soundAfterPictureMs'], 'soundMatch': against['soundMatch'],
            # The first sound above -50 dB against the same: the presses' attack takes a while to get there.
            'firstAboveMinus50dBMs': round((float(open(f'{work}/sound-{mode}-{size}').read().strip() or 'nan') - page['firstNote'] + (page['takeStartPosition'] or 0)) * 1000, 1),
            'ssim': against['ssim'], 'ssimX264Crf18': against['ssimX264Crf18'], 'streamFrameRate': against.get('streamFrameRate'),
            'keyFramesPerSecond': round(int(open(f'{work}/keys-{mode}-{size}').read().strip() or 0) / v_seconds, 2),
            'videoMbitPerSecond': round(int(v['bit_rate']) / 1e6, 2) if v.get('bit_rate') else None,
            'pauseToDialogMs': (page.get('saveSteps') or {}).get('toDialog'),
            'pauseToWrittenMs': page['saveMs'], 'saveSteps': page.get('saveSteps'), 'toast': page['toast'],
        }
        res['ok'] = {
            'frames': res['distinctPerPlayedSecond'] >= 29.5, 'drift': res['driftMs'] <= 33,
            'screen': res['screenMedianMs'] - summary[size]['screenMedianMsWithout'] <= 2,
            'dialog': res['pauseToDialogMs'] is not None and res['pauseToDialogMs'] <= 2000,
            'save': res['pauseToWrittenMs'] is not None and res['pauseToWrittenMs'] <= 2000 * seconds / 60,
            'size': res['fileMBPerMinute'] <= 15, 'keys': res['keyFramesPerSecond'] <= 1, 'sync': res['soundAfterPictureMs'] is not None and abs(res['soundAfterPictureMs']) <= 10,
            'ssim': bool(res['ssim']) and res['ssim']['mean'] >= 0.99,
        }
        ok = ok and all(res['ok'].values())
        summary[size][mode] = res
summary['ok'] = ok
print(json.dumps({'summary': summary}))
sys.exit(0 if ok else 1)
PY
