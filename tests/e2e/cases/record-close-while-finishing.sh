# The window closed (or the program quit) right after the pause, while the take the user
# has placed is still being finished: the program asks whether to wait or to give the take
# up, in the interface language. Waiting, it says so and ends once the take is written
# whole where the user placed it (read by ffprobe and ffmpeg); giving up, it ends without
# writing anything. With no take under way the close is immediate and asks nothing.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
out="$CASE_TMP/videos"
mkdir -p "$out"

# Settings at document start: recording on, the interface in German.
cat >"$CASE_TMP/settings.js" <<'JS'
localStorage.setItem('brevino.settings', JSON.stringify({ record: true }));
localStorage.setItem('brevino.lang', 'de');
JS

# Plays $1 seconds of a demo with recording on, pauses, and at once ends the program the
# way $2 says: "close" (the window's close button) or "quit" (the quit command).
take_then() {  # seconds how
  cat >"$CASE_TMP/play.js" <<JS
await chooseDemo('button-accordion-demo');
await until(() => \$('footer.transport'));
const play = document.querySelectorAll('.buttons .round')[2];
play.click();
if (!(await until(() => \$('.rec'), 20000))) return { error: 'no recording badge' };
await wait($1 * 1000);
play.click();
if ('$2' === 'quit') window.__BREVINO_IPC__.invoke('quit', {});
else window.webkit.messageHandlers.brevinoDriverClose.postMessage(null);
// The program ends under this script; were it not to, the driver's bound tells.
await wait(600000);
return 'the program did not end';
JS
}

run() {  # answer target
  "$DRIVER" --script-timeout 240 --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/settings.js" \
    --close-answer "$1" --save-answer "$2" "$CASE_TMP/play.js" >"$CASE_TMP/out" 2>"$CASE_TMP/err"
}
texts() { python3 -c 'import json,sys; t=json.load(open(sys.argv[1])); print(json.dumps([t[k] for k in sys.argv[2:]], ensure_ascii=False))' "$E2E_DIR/../../web/locales/de.json" "$@"; }
question() { sed -n 's/^close question: //p' "$CASE_TMP/err" | head -n 1; }

# Waiting: the take is whole where it was placed.
seconds=12
target="$out/Brevino wait.mp4"
take_then "$seconds" close
run wait "$target"
status=$?
asked="$(question)"
echo "wait: driver exit $status; asked $asked; $(grep '^close waiting:' "$CASE_TMP/err")"
[ -n "$asked" ] || fail "wait: nothing was asked: $(cat "$CASE_TMP/out") $(tail -n 5 "$CASE_TMP/err")"
[ "$status" -eq 0 ] || fail "wait: the program ended with $status: $(cat "$CASE_TMP/out") $(tail -n 5 "$CASE_TMP/err")"
python3 - "$asked" "$(texts closeUnsaved closeUnsavedDetail closeGiveUp closeWait)" <<'PY' || fail "wait: the question is not the page's German"
import json, sys
asked, want = json.loads(sys.argv[1]), json.loads(sys.argv[2])
sys.exit(0 if [asked['text'], asked['detail'], *asked['buttons']] == want else 1)
PY
[ "$(sed -n 's/^close waiting: //p' "$CASE_TMP/err")" == "$(texts closeWaiting | python3 -c 'import json,sys; print(json.load(sys.stdin)[0])')" ] ||
  fail "wait: the question does not say that it waits"
[ -s "$target" ] || fail "wait: the take was lost: $(ls -A "$out")"
[ -z "$(find "$out" -name '.brevino-*.part')" ] || fail "wait: a temporary file was left"
probe="$(ffprobe -v warning -show_entries stream=codec_type,duration -of json "$target" 2>"$CASE_TMP/probe-warnings")" ||
  fail "wait: ffprobe cannot read the take"
[ ! -s "$CASE_TMP/probe-warnings" ] || fail "wait: ffprobe warns: $(head -c 500 "$CASE_TMP/probe-warnings")"
decoding="$(ffmpeg -nostdin -v warning -i "$target" -f null - 2>&1)"
[ -z "$decoding" ] || fail "wait: ffmpeg warns while decoding: ${decoding:0:500}"
# Whole: both streams, ending together, each about as long as what was played before the
# pause (the take follows the sound's clock, which a busy machine's sound server moves
# away from the wall clock's, and a busy page handles the pause late).
python3 - "$probe" "$seconds" <<'PY' || fail "wait: not the whole take: $probe"
import json, sys
streams = json.loads(sys.argv[1])['streams']
seconds = float(sys.argv[2])
lengths = sorted((s['codec_type'], float(s['duration'])) for s in streams)
print('streams:', lengths)
ok = [t for t, _ in lengths] == ['audio', 'video'] and all(0.75 * seconds <= d <= seconds + 10 for _, d in lengths)
sys.exit(0 if ok and abs(lengths[0][1] - lengths[1][1]) < 0.2 else 1)
PY
echo "wait: the whole take, $(stat -c %s "$target") bytes"

# Giving up, from the quit command: nothing is written, and nothing is left.
rm -rf "$out" && mkdir -p "$out"
target="$out/Brevino given up.mp4"
take_then 6 quit
run give-up "$target"
status=$?
asked="$(question)"
echo "give up: driver exit $status; asked $asked"
[ -n "$asked" ] || fail "give up: nothing was asked: $(cat "$CASE_TMP/out") $(tail -n 5 "$CASE_TMP/err")"
[ "$status" -eq 0 ] || fail "give up: the program ended with $status: $(tail -n 5 "$CASE_TMP/err")"
[ -z "$(ls -A "$out")" ] || fail "give up: something was written: $(ls -A "$out")"

# Nothing under way: the close is immediate and asks nothing.
cat >"$CASE_TMP/close.js" <<'JS'
window.webkit.messageHandlers.brevinoDriverClose.postMessage(null);
await new Promise((resolve) => setTimeout(resolve, 600000));
return 'the window did not close';
JS
"$DRIVER" --script-timeout 120 --close-answer wait "$CASE_TMP/close.js" >"$CASE_TMP/out" 2>"$CASE_TMP/err"
status=$?
echo "nothing under way: driver exit $status"
[ "$status" -eq 0 ] || fail "nothing under way: the program ended with $status: $(cat "$CASE_TMP/out")"
[ -z "$(question)" ] || fail "nothing under way: asked $(question)"
grep -q '^closing the window' "$CASE_TMP/err" || fail "nothing under way: the window was never closed"
echo ok
