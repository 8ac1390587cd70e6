# A finished take tells its length at its start: recorded in the real window and saved, its
# head's movie header, track headers and fragment-duration box give the length the file
# plays; ffprobe and GStreamer read that length, and headless Chromium knows it as soon as
# the metadata is loaded (before reading the rest), then seeks to the middle and shows a
# frame there at once.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
seconds=8

cat >"$CASE_TMP/settings.js" <<'JS'
localStorage.setItem('brevino.settings', JSON.stringify({ record: true, recordFormat: 'landscape' }));
JS
cat >"$CASE_TMP/play.js" <<JS
await chooseDemo('button-accordion-demo');
await until(() => \$('footer.transport'));
const play = document.querySelectorAll('.buttons .round')[2];
play.click();
if (!(await until(() => \$('.rec'), 20000))) return { error: 'no recording badge' };
await wait($seconds * 1000);
play.click();
if (!(await until(() => \$('.toast'), 60000))) return { error: 'no toast' };
return { toast: \$('.toast').textContent };
JS
file="$CASE_TMP/take.mp4"
res="$("$DRIVER" --script-timeout 100 --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/settings.js" \
  --save-answer "$file" "$CASE_TMP/play.js" 2>/dev/null)"
echo "recorded: $res"
[ -s "$file" ] || fail "no file"

# The head's own account, read box by box: the lengths in seconds, and what plays.
head="$(python3 - "$file" <<'PY'
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
def boxes(at, end):
    while at + 8 <= end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if size < 8: break
        yield kind.decode('latin-1'), at + 8, at + size
        at += size
top = {k: (b, e) for k, b, e in boxes(0, len(data))}
order = [k for k, _, _ in boxes(0, len(data))]
moov = top['moov']
inner = list(boxes(*moov))
mvhd = next((b, e) for k, b, e in inner if k == 'mvhd')
v = data[mvhd[0]]
scale, duration = struct.unpack('>IQ', data[mvhd[0] + 20:mvhd[0] + 32]) if v == 1 else struct.unpack('>II', data[mvhd[0] + 12:mvhd[0] + 20])
out = {'order': order[:2], 'movie': duration / scale, 'tracks': [], 'mehd': None}
for k, b, e in inner:
    if k == 'trak':
        tkhd = next((tb, te) for tk, tb, te in boxes(b, e) if tk == 'tkhd')
        tv = data[tkhd[0]]
        d = struct.unpack('>Q', data[tkhd[0] + 28:tkhd[0] + 36])[0] if tv == 1 else struct.unpack('>I', data[tkhd[0] + 20:tkhd[0] + 24])[0]
        out['tracks'].append(d / scale)
    if k == 'mvex':
        for mk, mb, me in boxes(b, e):
            if mk == 'mehd':
                mv = data[mb]
                d = struct.unpack('>Q', data[mb + 4:mb + 12])[0] if mv == 1 else struct.unpack('>I', data[mb + 4:mb + 8])[0]
                out['mehd'] = d / scale
print(json.dumps(out))
PY
)" || fail "the head cannot be read"
echo "head: $head"
probe="$(ffprobe -v error -show_entries format=duration:stream=codec_type,duration -of json "$file")" || fail "ffprobe cannot read it"
gst="$(gst-discoverer-1.0 "$file" 2>&1 | sed -n "s/^ *Duration: *//p" | head -n 1)"
echo "ffprobe: $(tr -d ' \n' <<<"$probe"); GStreamer: $gst"

# Chromium: the length at the metadata, then a seek to the middle that shows a frame there.
dir="$CASE_TMP/chromium"
mkdir -p "$dir/profile" && cp "$file" "$dir/take.mp4"
cat >"$dir/play.html" <<'HTML'
<!doctype html><meta charset="utf-8"><video id="v" muted playsinline preload="metadata"></video>
<script>
const v = document.getElementById('v');
// From a blob, which seeks (the little server here answers no ranges).
fetch('take.mp4').then((r) => r.blob()).then((b) => (v.src = URL.createObjectURL(b)));
const report = (r) => fetch('/result', { method: 'POST', body: JSON.stringify(r) });
v.addEventListener('error', () => report({ error: v.error ? `${v.error.code} ${v.error.message}` : 'error' }));
v.addEventListener('loadedmetadata', () => {
  const atOpen = v.duration;
  const middle = atOpen / 2;
  const seeked = () => {
    if (Math.abs(v.currentTime - middle) > 0.1) return;
    v.removeEventListener('seeked', seeked);
    clearTimeout(late);
    // The frame shown where the seek landed, drawn to a canvas: not blank.
    const c = document.createElement('canvas');
    [c.width, c.height] = [64, 36];
    const g = c.getContext('2d');
    g.drawImage(v, 0, 0, 64, 36);
    const px = g.getImageData(0, 0, 64, 36).data;
    let lit = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
    const at = v.currentTime;
    const readyState = v.readyState;
    // Then it plays on from there.
    v.play().catch(() => {});
    setTimeout(() => report({ atOpen, middle, at, readyState, lit, playedTo: v.currentTime, ended: v.ended }), 1500);
  };
  const late = setTimeout(() => report({ atOpen, middle, at: v.currentTime, readyState: v.readyState, lit: 0, playedTo: v.currentTime, timedOut: true }), 20000);
  v.addEventListener('seeked', seeked);
  v.currentTime = middle;
});
</script>
HTML
exec 3< <(cd "$dir" && exec timeout 120 python3 "$E2E_DIR/lib/report_server.py" result.json)
server=$!
read -r -t 20 port <&3 || fail "the local server did not start"
timeout 110 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$dir/profile" \
  --autoplay-policy=no-user-gesture-required "http://127.0.0.1:$port/play.html" >/dev/null 2>"$dir/chromium.log" &
browser=$!
for _ in $(seq 1 200); do [ -f "$dir/result.json" ] && break; sleep 0.5; done
kill "$browser" "$server" 2>/dev/null
wait "$browser" 2>/dev/null
exec 3<&-
chromium="$(cat "$dir/result.json" 2>/dev/null || echo '{"error":"Chromium told nothing"}')"
echo "Chromium: $chromium"

python3 - "$head" "$probe" "$gst" "$chromium" "$seconds" <<'PY' || exit 1
import json, sys
head, probe, gst, chromium, seconds = json.loads(sys.argv[1]), json.loads(sys.argv[2]), sys.argv[3], json.loads(sys.argv[4]), float(sys.argv[5])
problems = []
plays = float(probe['format']['duration'])
streams = {st['codec_type']: float(st['duration']) for st in probe['streams']}
if head['order'] != ['ftyp', 'moov']: problems.append('the head is not first: %s' % head['order'])
# The take lasts from its first sound to the pause: about the seconds played.
if not seconds - 1 <= plays <= seconds + 3: problems.append('ffprobe reads %.3f s for %.0f s played' % (plays, seconds))
if len(head['tracks']) != 2: problems.append('the track headers: %s' % head['tracks'])
else:
    video, audio = head['tracks']
    if abs(video - streams['video']) > 0.002: problems.append('the video track header says %.3f s, ffprobe reads %.3f s' % (video, streams['video']))
    # ffmpeg plays the AAC priming the edit list skips, so its sound is that much longer.
    if not 0 <= streams['audio'] - audio <= 0.05: problems.append('the sound track header says %.3f s, ffprobe reads %.3f s' % (audio, streams['audio']))
    if abs(head['movie'] - max(video, audio)) > 0.001: problems.append('the movie header says %.3f s for tracks of %s' % (head['movie'], head['tracks']))
if head['mehd'] is None or abs(head['mehd'] - head['movie']) > 1e-6: problems.append('the fragment-duration box says %s' % head['mehd'])
h, m, s = gst.split(':') if gst.count(':') == 2 else ('0', '0', '-1')
if abs(int(h) * 3600 + int(m) * 60 + float(s) - head['movie']) > 0.05: problems.append('GStreamer reads %r' % gst)
if 'error' in chromium: problems.append('Chromium: %s' % chromium['error'])
else:
    if abs(chromium['atOpen'] - plays) > 0.05: problems.append('Chromium knows %.3f s at the metadata' % chromium['atOpen'])
    if chromium.get('timedOut') or abs(chromium['at'] - chromium['middle']) > 0.1: problems.append('the seek to %.3f s landed at %.3f s' % (chromium['middle'], chromium['at']))
    if chromium['readyState'] < 2 or chromium['lit'] == 0: problems.append('no frame shown at the middle: %s' % chromium)
    if chromium['playedTo'] < chromium['at'] + 0.5: problems.append('it did not play on from the middle: %s' % chromium)
if problems:
    print('FAIL: ' + '; '.join(problems))
    sys.exit(1)
print('the head tells %.3f s; ffprobe, GStreamer and Chromium at open agree; the seek to the middle shows a frame' % head['movie'])
PY
