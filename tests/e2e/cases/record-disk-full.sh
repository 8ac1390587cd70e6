# Recording while the disk fills: the take's upload waits in the program's cache folder,
# here a small file system in memory that fills a few seconds into a take. The badge goes
# off as the failure is told, while playing goes on; the toast says recording stopped and
# why; the start of the take that plays is offered (the driver's dialog answers at once)
# and told as only a part, with its length, never as "Video saved". The kept file's length
# as ffprobe and GStreamer read it agree, and agree with what the toast told.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
profile="$CASE_TMP/profile"
cache="$profile/cache/com.brevino.player"
out="$CASE_TMP/saved videos"
kept="$out/Brevino kept.mp4"
mkdir -p "$cache" "$out"
# The program opens a take's upload where a first step of room is free (else it goes to the
# temporary folder): the folder has that room at the take's start, and once the upload's file
# is open the case fills the folder up to a few seconds of a take.
cache_size=24m
left_free=$((640 << 10))
mounted=""
trap '[ -n "$mounted" ] && umount "$cache"' EXIT
mount -t tmpfs -o "size=$cache_size" brevino-full-cache "$cache" || fail "cannot mount a small file system on the cache folder (this case needs root)"
mounted=1

cat >"$CASE_TMP/settings.js" <<'JS'
localStorage.setItem('brevino.settings', JSON.stringify({ record: true, recordFormat: 'landscape' }));
JS
cat >"$CASE_TMP/play.js" <<'JS'
await chooseDemo('button-accordion-demo');
await until(() => $('footer.transport'));
const play = $('button[data-action="play"]');
// At a quarter of the tempo the demo plays long enough for a busy machine's worker to reach the full disk.
const tempo = $('.tempo input[type="range"]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(tempo, '25');
tempo.dispatchEvent(new Event('input', { bubbles: true }));
const playing = () => play.getAttribute('aria-label') === 'Pause';
let clicked = 0;
// Each toast as it shows, with what the badge and the transport said in that same moment.
const toasts = [];
let badgeSeen = false;
const seen = new MutationObserver(() => {
  const rec = $('.rec');
  if (rec) badgeSeen = true;
  const toast = $('.toast');
  if (toast && toast.textContent !== toasts[toasts.length - 1]?.text) {
    toasts.push({
      text: toast.textContent,
      error: toast.classList.contains('error'),
      badge: rec?.textContent ?? null,
      playing: playing(),
      at: Math.round(performance.now() - clicked),
    });
  }
});
seen.observe(document.body, { childList: true, subtree: true, characterData: true });
clicked = performance.now();
play.click();
if (!(await until(() => badgeSeen, 20000))) return { error: 'no recording badge' };
// The cache fills a few seconds in; the first toast tells the failure.
if (!(await until(() => toasts.length > 0, 90000))) return { error: 'the take never failed', playing: playing() };
// Then the start that plays is saved where the dialog answered.
await until(() => toasts.length > 1, 60000);
const stillPlaying = playing();
if (stillPlaying) play.click();
// The pause of that run asks nothing more and tells nothing more.
await wait(3000);
seen.disconnect();
return { toasts, stillPlaying, badgeAfter: $('.rec')?.textContent ?? null };
JS

"$DRIVER" --profile "$profile" --script-timeout 200 --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/settings.js" \
  --save-answer "$kept" "$CASE_TMP/play.js" >"$CASE_TMP/out" 2>"$CASE_TMP/err" &
pid=$!
# The upload's file has no name: it shows among the program's open files only.
held=""
for _ in $(seq 900); do
  held="$(ls -l "/proc/$pid/fd" 2>/dev/null | grep -F "$cache/" | grep -F '(deleted)' || true)"
  [ -n "$held" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$held" ]; then
  avail="$(df -B1 --output=avail "$cache" | tail -n 1)"
  head -c $((avail - left_free)) /dev/zero >"$cache/filler" 2>/dev/null
  echo "the take's upload is open in the cache folder; filled it up to $(df -B1 --output=avail "$cache" | tail -n 1) bytes free"
fi
wait "$pid"
res="$(cat "$CASE_TMP/out")"
echo "page: $res"
[ -n "$held" ] || fail "the take's upload never showed in the cache folder: $(tail -n 5 "$CASE_TMP/err")"
[ -n "$res" ] || fail "the driver told nothing: $(tail -n 5 "$CASE_TMP/err")"

ffprobe_length="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$kept" 2>&1)"
gst_length="$(gst-discoverer-1.0 "$kept" 2>&1 | sed -n 's/^ *Duration: *//p' | head -n 1)"
echo "kept file: $(stat -c %s "$kept" 2>/dev/null || echo none) bytes; ffprobe $ffprobe_length s, GStreamer $gst_length"
left="$(find "$cache" -name '.brevino-*' 2>/dev/null)"

python3 - "$res" "$kept" "$ffprobe_length" "$gst_length" "$left" <<'PY'
import json, os, re, sys
res, kept, ffprobe_length, gst_length, left = sys.argv[1:6]
page = json.loads(res)
problems = []
if 'error' in page:
    print('the page: %s' % page)
    sys.exit(1)
toasts = page['toasts']
first = toasts[0]
# Told plainly, at once: recording stopped, and why; the badge gone in that same moment, playing going on.
m = re.fullmatch(r'Recording stopped: (.+)', first['text'])
if not m or not first['error']: problems.append('the failure was told as %r' % first)
elif 'space' not in m.group(1).lower(): problems.append('the reason does not say the disk is full: %r' % m.group(1))
if first['badge'] is not None: problems.append('the badge still said %r as the failure was told' % first['badge'])
if not first['playing']: problems.append('playing stopped with the take')
if any(t['text'].startswith('Video saved') for t in toasts): problems.append('told as saved whole: %s' % [t['text'] for t in toasts])
if len(toasts) != 2: problems.append('toasts: %s' % [t['text'] for t in toasts])
else:
    # What of it was kept, with its length, and where it went.
    saved = re.fullmatch(r'The video stopped early \((.+)\); only its first (\d+) s were saved: (.+)', toasts[1]['text'])
    if not saved: problems.append('the kept part was told as %r' % toasts[1]['text'])
    elif saved.group(3) != kept: problems.append('saved at %r, not where the dialog answered' % saved.group(3))
if page['badgeAfter'] is not None: problems.append('the badge after the pause: %r' % page['badgeAfter'])
if not os.path.isfile(kept) or os.path.getsize(kept) == 0: problems.append('no kept file')
else:
    try:
        ff = float(ffprobe_length)
        h, mi, s = gst_length.split(':')
        gst = int(h) * 3600 + int(mi) * 60 + float(s)
    except ValueError:
        problems.append('the readers could not tell its length: ffprobe %r, GStreamer %r' % (ffprobe_length, gst_length))
    else:
        if ff <= 0: problems.append('ffprobe reads no length')
        if abs(ff - gst) > 1: problems.append('ffprobe reads %.2f s, GStreamer %.2f s' % (ff, gst))
        if len(toasts) == 2 and saved and abs(int(saved.group(2)) - ff) > 1:
            problems.append('told %s s kept, ffprobe reads %.2f s' % (saved.group(2), ff))
if left: problems.append('left in the cache folder: %s' % left)
if problems:
    print('; '.join(problems))
    sys.exit(1)
PY
status=$?
((status == 0)) || fail "see above"
echo ok
