# Recording in the real window: 10 s of a demo with recording on, in each shape, saved
# where the driver's dialog answers, then read by players nobody here wrote: ffprobe and
# ffmpeg without a warning, GStreamer's discoverer at 30 frames a second (and the H.264
# stream's own timing at 30 too), and headless Chromium playing it to its end with every
# frame decoded. Also a cancelled save.
# What is checked is what the file is, never how fast it was made.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
# The web view's encoders come from these; without them the file would be WebM.
container=mp4 vcodec=h264 acodec=aac
# The take runs on the sound's clock (the web view's audio context) from the run's first
# sound (the earliest time the page started a source for) to the pause: the file holds
# every frame of it, within one frame step, and both streams end together by
# construction. Its first frame shows the piece's start. (A sound server that buffers
# more on a busy machine moves that clock away from the wall clock's time.)
streams_slack=0.1 frame_step=0.0334

# One run: settings given at document start, play for $seconds, pause, wait for the toast.
record() {  # format seconds answer
  local format=$1 seconds=$2 answer=$3
  cat >"$CASE_TMP/settings.js" <<JS
localStorage.setItem('brevino.settings', JSON.stringify({ record: true, recordFormat: '$format' }));
// The sound's clock the take follows: the page's audio contexts, as they are made.
window.__contexts = [];
// Every sound the page starts (notes and clicks, not the inaudible keep-alive), at the time it was placed on that clock.
window.__sounds = [];
for (const Node of [AudioBufferSourceNode, OscillatorNode]) {
  const start = Node.prototype.start;
  Node.prototype.start = function (when = 0, ...rest) {
    window.__sounds.push(when || this.context.currentTime);
    return start.call(this, when, ...rest);
  };
}
window.AudioContext = class extends window.AudioContext {
  constructor(...args) {
    super(...args);
    window.__contexts.push(this);
  }
};
JS
  cat >"$CASE_TMP/play.js" <<JS
await chooseDemo('button-accordion-demo');
await until(() => \$('footer.transport'));
const play = document.querySelectorAll('.buttons .round')[2];
// Played from the moment the page shows it records (the badge), to the pause, on the clock
// of the engine's context (the last one made) and on the wall clock.
const clock = () => window.__contexts[window.__contexts.length - 1]?.currentTime ?? NaN;
let start = null;
let clockStart = NaN;
const seen = new MutationObserver(() => {
  if (start === null && \$('.rec')) [start, clockStart] = [performance.now(), clock()];
});
seen.observe(document.body, { childList: true, subtree: true });
window.__sounds.length = 0;
play.click();
if (!(await until(() => start !== null, 20000))) return { error: 'no recording badge' };
seen.disconnect();
await wait($seconds * 1000);
// The pause comes inside the click, which a loaded page takes a while to handle: it is between these two.
const pausing = clock();
play.click();
const [wall, played] = [(performance.now() - start) / 1000, clock() - clockStart];
const paused = clock();
if (!(await until(() => \$('.toast'), 60000))) return { error: 'no toast', played };
// The take's own account, on the same clock: where it started (and the position it showed) and where it ended.
const detail = (name) => performance.getEntriesByName('brevino:' + name).pop()?.detail ?? null;
const take = { start: detail('take-start'), end: detail('take-drained'), pausing, paused, firstSound: Math.min(...window.__sounds) };
return { played, wall, take, toast: \$('.toast').textContent, error: \$('.toast').classList.contains('error') };
JS
  "$DRIVER" --script-timeout 100 --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/settings.js" \
    --save-answer "$answer" "$CASE_TMP/play.js" 2>/dev/null
}

json() { python3 -c 'import json,sys; print(json.loads(sys.stdin.read())[sys.argv[1]])' "$1"; }
json_of() { python3 -c 'import json,sys; print(json.dumps(json.loads(sys.stdin.read())[sys.argv[1]]))' "$1"; }

# Headless Chromium plays the file to its end; prints what its <video> told.
chromium_plays() {  # file
  local dir="$CASE_TMP/chromium"
  rm -rf "$dir" && mkdir -p "$dir/profile" && cp "$1" "$dir/take.mp4"
  cat >"$dir/play.html" <<'HTML'
<!doctype html><meta charset="utf-8"><video id="v" muted playsinline src="take.mp4"></video>
<script>
const v = document.getElementById('v');
const report = (r) => fetch('/result', { method: 'POST', body: JSON.stringify(r) });
v.addEventListener('ended', () => {
  const q = v.getVideoPlaybackQuality();
  report({ ended: true, decoded: q.totalVideoFrames, corrupted: q.corruptedVideoFrames ?? 0, width: v.videoWidth, height: v.videoHeight });
});
v.addEventListener('error', () => report({ error: v.error ? `${v.error.code} ${v.error.message}` : 'error' }));
v.play().catch((e) => report({ error: String(e) }));
</script>
HTML
  local port server browser
  exec 3< <(cd "$dir" && exec timeout 120 python3 "$E2E_DIR/lib/report_server.py" result.json)
  server=$!
  read -r -t 20 port <&3 || { echo '{"error":"the local server did not start"}'; return; }
  timeout 110 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$dir/profile" \
    --autoplay-policy=no-user-gesture-required "http://127.0.0.1:$port/play.html" >/dev/null 2>"$dir/chromium.log" &
  browser=$!
  for _ in $(seq 1 200); do [ -f "$dir/result.json" ] && break; sleep 0.5; done
  kill "$browser" "$server" 2>/dev/null
  wait "$browser" 2>/dev/null
  exec 3<&-
  cat "$dir/result.json" 2>/dev/null || echo '{"error":"Chromium told nothing"}'
}

check_video() {  # file width height played take
  local file=$1 width=$2 height=$3 played=$4 take=$5
  local probe warnings decoding discovered distinct volume browser
  probe="$(ffprobe -v error -count_packets -show_entries stream=codec_type,codec_name,width,height,duration,nb_read_packets:format=format_name -of json "$file")" ||
    fail "ffprobe cannot read $file"
  warnings="$(ffprobe -v warning "$file" 2>&1)"
  # One decoding of both streams: its warnings, and the picture's frame digests.
  decoding="$(ffmpeg -nostdin -y -v warning -i "$file" -map 0:v -fps_mode passthrough -f framemd5 "$CASE_TMP/frames.md5" -map 0:a -f null - 2>&1)"
  discovered="$(gst-discoverer-1.0 -v "$file" 2>&1 | sed -n 's/^ *Frame rate: *//p' | head -n 1)"
  # The rate the H.264 stream's own parameter sets tell, as a player of the bare stream reads it.
  ffmpeg -nostdin -y -v error -i "$file" -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 "$CASE_TMP/bare.h264"
  bare="$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$CASE_TMP/bare.h264")"
  # The picture moves: more than one distinct frame (how many is a benchmark's business).
  distinct="$(grep -v '^#' "$CASE_TMP/frames.md5" | cut -d, -f6 | uniq | wc -l)"
  volume="$(ffmpeg -nostdin -hide_banner -nostats -i "$file" -map 0:a -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-*[0-9.]*\) dB.*/\1/p')"
  browser="$(chromium_plays "$file")"
  python3 - "$probe" "$width" "$height" "$played" "$container" "$vcodec" "$acodec" "" "$streams_slack" \
    "$warnings" "$decoding" "$discovered" "$distinct" "${volume:--999}" "$browser" "$take" "$frame_step" "$bare" <<'PY'
import json, sys
probe = json.loads(sys.argv[1])
width, height, played = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
container, vcodec, acodec = sys.argv[5:8]
streams_slack = float(sys.argv[9])
warnings, decoding, discovered, distinct, volume = sys.argv[10], sys.argv[11], sys.argv[12], int(sys.argv[13]), float(sys.argv[14])
browser = json.loads(sys.argv[15])
take, frame_step = json.loads(sys.argv[16]), float(sys.argv[17])
bare = sys.argv[18]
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
    if not take['start'] or not take['end']: problems.append('the take told no start or end: %s' % take)
    else:
        length = take['end']['at'] - take['start']['at']
        least, most = take['pausing'] - take['firstSound'], take['paused'] - take['firstSound']
        if abs(vd - length) > frame_step: problems.append('video %.3f s for a take of %.3f s' % (vd, length))
        if not least - frame_step <= vd <= most + frame_step: problems.append('video %.3f s for %.3f to %.3f s played from the first sound to the pause' % (vd, least, most))
        if abs(take['start']['position']) > 1e-6: problems.append('the first frame shows %.3f s of the piece, not its start' % take['start']['position'])
if warnings.strip(): problems.append('ffprobe warns: ' + warnings.strip()[:500])
if decoding.strip(): problems.append('ffmpeg warns while decoding: ' + decoding.strip()[:500])
if discovered != '30/1': problems.append('GStreamer reads the frame rate as %r' % discovered)
if bare != '30/1': problems.append('the H.264 stream itself tells %r frames a second' % bare)
if distinct < 2: problems.append('a still picture')
if volume < -40: problems.append('silent: max %.1f dB' % volume)
if problems:
    print('; '.join(problems))
    sys.exit(1)
PY
  local status=$?
  ((status == 0)) || fail "$file: $probe"
  echo "$(basename "$file"): ${width}x$height, played $played s, ffprobe, ffmpeg, GStreamer ($discovered) and Chromium ($browser) read it, max volume $volume dB"
}

out="$CASE_TMP/saved videos"
mkdir -p "$out"
for shape in landscape:1920:1080 portrait:1080:1920; do
  IFS=: read -r format width height <<<"$shape"
  file="$out/Brevino $format.$container"
  res="$(record "$format" 10 "$file")"
  echo "$format: $res"
  [ "$(json toast <<<"$res")" == "Video saved: $file" ] || fail "$format: the toast"
  [ -s "$file" ] || fail "$format: no file"
  [ -z "$(find "$out" -name '.brevino-*.part')" ] || fail "$format: a temporary file was left"
  check_video "$file" "$width" "$height" "$(json played <<<"$res")" "$(json_of take <<<"$res")"
done

# Cancelled: nothing is written, and the toast says so.
rm -f "$out"/*
res="$(record landscape 2 "")"
echo "cancelled: $res"
[ "$(json toast <<<"$res")" == "The video was not saved" ] || fail "cancelled: the toast"
[ "$(json error <<<"$res")" == False ] || fail "cancelled: shown as an error"
[ -z "$(ls -A "$out")" ] || fail "cancelled: something was written: $(ls -A "$out")"
echo ok
