# A take lost mid-way, once by a reload of its page and once by its web process killed:
# what its upload held goes at once. The cache folder is a file system of its own with
# room for one take and the step its upload declares ahead, not for two (the temporary
# folder is on it too, so a take cannot go elsewhere): the same take again is saved whole
# there. Then, with room made, all 16 upload slots open.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "the case mounts a small file system as the cache folder and needs root"
seconds=6

cat >"$CASE_TMP/settings.js" <<'JS'
localStorage.setItem('brevino.settings', JSON.stringify({ record: true, recordFormat: 'landscape' }));
JS
# One take of $seconds from the badge to the pause (or to the loss, left running).
take() {  # pause
  cat <<JS
if (window.__beforeLoss) throw new Error('still the document that was lost');
await until(() => document.readyState === 'complete', 60000);
await chooseDemo('button-accordion-demo');
await until(() => \$('footer.transport'));
const play = document.querySelectorAll('.buttons .round')[2];
play.click();
if (!(await until(() => \$('.rec'), 20000))) throw new Error('no recording badge');
await wait($seconds * 1000);
if (!$1) {
  window.__beforeLoss = true;
  return { recording: !!\$('.rec') };
}
play.click();
if (!(await until(() => \$('.toast'), 60000))) throw new Error('no toast');
return { toast: \$('.toast').textContent, error: \$('.toast').classList.contains('error') };
JS
}
take false >"$CASE_TMP/lose.js"
take true >"$CASE_TMP/again.js"
# Held until its document goes; its promise is kept reachable, as one that nothing refers
# to is collected and ends the script at once. The reload road reloads it from here.
cat >"$CASE_TMP/hold-reload.js" <<'JS'
setTimeout(() => location.reload(), 100);
await new Promise((resolve) => { window.__hold = resolve; });
JS
echo 'await new Promise((resolve) => { window.__hold = resolve; });' >"$CASE_TMP/hold-kill.js"
# Run until one finds the new document whole; one begun in the document being replaced fails.
cat >"$CASE_TMP/back.js" <<'JS'
await until(() => document.readyState === 'complete' && $('select.chip.demo'), 60_000);
return { fresh: !window.__beforeLoss };
JS
# Every slot at once, a byte each; while the room is not made yet, again.
cat >"$CASE_TMP/slots.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const deadline = performance.now() + 60000;
for (;;) {
  const opened = [];
  let refused = null;
  for (let i = 0; i < 16 && refused === null; i++) {
    const upload = ipc.openUpload();
    try {
      await upload.write(new Uint8Array([i]), 0);
      opened.push(upload);
    } catch (error) {
      refused = String(error?.message ?? error);
    }
  }
  for (const upload of opened) await upload.drop();
  if (refused === null || !/free space/.test(refused) || performance.now() > deadline) return { opened: opened.length, refused };
  await wait(200);
}
JS

cache_mount=""
cleanup() { [ -z "$cache_mount" ] || umount "$cache_mount" 2>/dev/null || umount -l "$cache_mount"; }
trap cleanup EXIT
out_dir="$CASE_TMP/videos"
mkdir -p "$out_dir"

lost_take() {  # road: reload | kill
  local road=$1 profile="$CASE_TMP/profile-$1"
  local cache="$profile/cache/com.brevino.player" saved="$out_dir/again-$1.mp4"
  mkdir -p "$cache"
  mount -t tmpfs -o size=28m,mode=0700 brevino-case-cache "$cache" || fail "$road: cannot mount the small cache"
  cache_mount="$cache"
  mkdir -p "$cache/tmp"
  TMPDIR="$cache/tmp" "$DRIVER" --profile "$profile" --script-timeout 100 --init-script "$E2E_DIR/lib/page.js" \
    --init-script "$CASE_TMP/settings.js" --save-answer "$saved" \
    "$CASE_TMP/lose.js" "$CASE_TMP/hold-$road.js" "$CASE_TMP/back.js" "$CASE_TMP/back.js" "$CASE_TMP/back.js" \
    "$CASE_TMP/again.js" "$CASE_TMP/slots.js" >"$CASE_TMP/out-$road" 2>"$CASE_TMP/err-$road" &
  local pid=$! line
  lines() { wc -l <"$CASE_TMP/out-$road"; }
  for _ in $(seq 1 600); do [ "$(lines)" -ge 1 ] && break; sleep 0.2; done
  if [ "$road" = kill ]; then
    local victim=""
    for c in $(pgrep -P "$pid" 2>/dev/null); do
      [ "$(cat "/proc/$c/comm" 2>/dev/null)" == "WebKitWebProces" ] && victim="$victim $c"
    done
    [ -n "$victim" ] || { kill "$pid"; fail "kill: no web process"; }
    kill -9 $victim
  fi
  # Once the take again is saved, room for sixteen uploads' steps.
  for _ in $(seq 1 1200); do [ "$(lines)" -ge 6 ] || ! kill -0 "$pid" 2>/dev/null && break; sleep 0.2; done
  mount -o remount,size=400m "$cache"
  wait "$pid"
  local status=$?
  cat "$CASE_TMP/out-$road"
  [ "$road" != kill ] || grep -q 'loading the page again' "$CASE_TMP/err-$road" || fail "kill: the page was not loaded again"
  node -e '
const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const [lost, held, ...rest] = lines;
const [again, slots] = rest.slice(-2);
const problems = [];
if (!lost.recording) problems.push("the first take was not recording when it was lost: " + JSON.stringify(lost));
if (!("error" in held)) problems.push("the held script outlived its document");
if (!rest.slice(0, -2).some((b) => b.fresh)) problems.push("the page did not come back in a fresh document");
if (!again || again.error || !/saved/i.test(again.toast ?? "")) problems.push("the take again was not saved: " + JSON.stringify(again));
if (!slots || slots.opened !== 16) problems.push("not every upload slot was free: " + JSON.stringify(slots));
if (problems.length) { console.log(problems.join("\n")); process.exit(1); }
' "$CASE_TMP/out-$road" || fail "$road: $(tail -n 3 "$CASE_TMP/err-$road")"
  [ -s "$saved" ] || fail "$road: nothing was saved at $saved"
  local length
  length="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$saved")" || fail "$road: ffprobe cannot read the take"
  python3 -c 'import sys; d=float(sys.argv[1]); s=float(sys.argv[2]); sys.exit(0 if s - 1 <= d <= s + 3 else 1)' \
    "$length" "$seconds" || fail "$road: the take again is $length s long, played $seconds s"
  umount "$cache" && cache_mount=""
  echo "$road: driver status $status; the take again: $length s in ffprobe"
}

lost_take reload
lost_take kill
