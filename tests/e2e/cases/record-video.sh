# Recording in the real window: 10 s of a demo with recording on, saved where the
# driver's dialog answers, read back with ffprobe and ffmpeg; and a cancelled save.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
# The web view's encoders come from these; without them the file would be WebM.
container=mp4 vcodec=h264 acodec=aac

# One run: settings given at document start, play for $seconds, pause, wait for the toast.
record() {  # format seconds answer
  local format=$1 seconds=$2 answer=$3
  cat >"$CASE_TMP/settings.js" <<JS
localStorage.setItem('brevino.settings', JSON.stringify({ record: true, recordFormat: '$format' }));
JS
  cat >"$CASE_TMP/play.js" <<JS
await chooseDemo('button-accordion-demo');
await until(() => \$('footer.transport'));
await wait(300);
const play = document.querySelectorAll('.buttons .round')[2];
// Played from the moment the page shows it plays (the badge), to the pause.
let start = null;
const seen = new MutationObserver(() => {
  if (start === null && \$('.rec')) start = performance.now();
});
seen.observe(document.body, { childList: true, subtree: true });
play.click();
if (!(await until(() => start !== null, 5000))) return { error: 'no recording badge' };
seen.disconnect();
await wait($seconds * 1000);
play.click();
const played = (performance.now() - start) / 1000;
if (!(await until(() => \$('.toast'), 20000))) return { error: 'no toast', played };
return { played, toast: \$('.toast').textContent, error: \$('.toast').classList.contains('error') };
JS
  "$DRIVER" --script-timeout 60 --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/settings.js" \
    --save-answer "$answer" "$CASE_TMP/play.js" 2>/dev/null
}

json() { python3 -c 'import json,sys; print(json.loads(sys.stdin.read())[sys.argv[1]])' "$1"; }

check_video() {  # file width height played
  local file=$1 width=$2 height=$3 played=$4
  local probe
  probe="$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,duration:format=format_name -of json "$file")" ||
    fail "ffprobe cannot read $file"
  # Distinct frames: a frame whose picture repeats the one before does not count; nor does the still
  # start, while the engine's heard clock has not moved yet (its output starts late without a sound card).
  local distinct
  distinct="$(ffmpeg -v error -i "$file" -map 0:v -fps_mode passthrough -f framemd5 - | python3 -c '
import sys
lines = sys.stdin.read().splitlines()
tb = next(l for l in lines if l.startswith("#tb 0:")).split(":")[1].strip().split("/")
rows = [[c.strip() for c in l.split(",")] for l in lines if not l.startswith("#")]
first = rows[0][5]
moving = next((i for i, r in enumerate(rows) if r[5] != first), len(rows))
still = int(rows[moving][2]) * int(tb[0]) / int(tb[1]) if moving < len(rows) else 0
hashes = [r[5] for r in rows]
print(sum(1 for i, h in enumerate(hashes) if i == 0 or h != hashes[i - 1]), still)')"
  local still=${distinct#* }
  distinct=${distinct% *}
  local volume
  volume="$(ffmpeg -hide_banner -nostats -i "$file" -map 0:a -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-*[0-9.]*\) dB.*/\1/p')"
  python3 - "$probe" "$distinct" "${volume:--999}" "$width" "$height" "$played" "$container" "$vcodec" "$acodec" "$still" <<'PY'
import json, sys
probe, distinct, volume = json.loads(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
width, height, played = int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
container, vcodec, acodec = sys.argv[7:10]
still = float(sys.argv[10])
v = [s for s in probe['streams'] if s['codec_type'] == 'video']
a = [s for s in probe['streams'] if s['codec_type'] == 'audio']
problems = []
if container not in probe['format']['format_name'].split(','): problems.append('container ' + probe['format']['format_name'])
if len(v) != 1 or len(a) != 1: problems.append('streams')
else:
    v, a = v[0], a[0]
    if (v['codec_name'], a['codec_name']) != (vcodec, acodec): problems.append('codecs %s %s' % (v['codec_name'], a['codec_name']))
    if (v['width'], v['height']) != (width, height): problems.append('size %sx%s' % (v['width'], v['height']))
    vd, ad = float(v['duration']), float(a['duration'])
    if abs(vd - played) > 0.1: problems.append('video %.3f s for %.3f s played' % (vd, played))
    if abs(ad - vd) > 0.1: problems.append('audio %.3f s, video %.3f s' % (ad, vd))
if volume < -40: problems.append('silent: max %.1f dB' % volume)
slow = distinct < 29 * (played - still)
if problems or slow:
    print('%s: %s' % (sys.argv[1], problems + ['%d distinct frames in %.3f s, %.3f s still' % (distinct, played, still)]), file=sys.stderr)
# Too few frames alone is told apart: a machine busy with other work can starve the page.
sys.exit(1 if problems else 2 if slow else 0)
PY
  local status=$?
  ((status == 1)) && fail "$file: $probe"
  ((status == 2)) && return 2
  echo "$(basename "$file"): ${width}x$height, $distinct distinct frames after a still start of $still s, max volume $volume dB, played $played s"
}

out="$CASE_TMP/saved videos"
mkdir -p "$out"
for shape in landscape:1920:1080 portrait:1080:1920; do
  IFS=: read -r format width height <<<"$shape"
  file="$out/Brevino $format.$container"
  for attempt in 1 2; do
    res="$(record "$format" 10 "$file")"
    echo "$format: $res"
    [ "$(json toast <<<"$res")" == "Video saved: $file" ] || fail "$format: the toast"
    [ -s "$file" ] || fail "$format: no file"
    check_video "$file" "$width" "$height" "$(json played <<<"$res")" && break
    # Only a short frame count gets a second run, and only one. A machine loaded beyond its
    # processors by other work starves the page of animation frames: then the count is only told.
    if ((attempt == 2)); then
      load="$(cut -d' ' -f1 /proc/loadavg)"
      python3 -c "import os, sys; sys.exit(0 if float(sys.argv[1]) > os.cpu_count() else 1)" "$load" ||
        fail "$format: too few distinct frames twice (load $load)"
      echo "$format: too few distinct frames, not counted: load $load on $(nproc) processors"
    fi
  done
done

# Cancelled: nothing is written, and the toast says so.
rm -f "$out"/*
res="$(record landscape 2 "")"
echo "cancelled: $res"
[ "$(json toast <<<"$res")" == "The video was not saved" ] || fail "cancelled: the toast"
[ "$(json error <<<"$res")" == False ] || fail "cancelled: shown as an error"
[ -z "$(ls -A "$out")" ] || fail "cancelled: something was written: $(ls -A "$out")"
echo ok
