# Closing the window while a large file is being written: the program asks whether to
# wait for it, is told to wait, waits for the write and ends; the chosen file is there whole, no temporary .part
# file is left in the folder, and the write's reply, which comes after the window is gone,
# never reaches WebKit off the main thread (the test build ends the program if it does).
# Then the program is killed while the body is still arriving: nothing of it is left anywhere.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
out="$CASE_TMP/videos"
mkdir -p "$out"
target="$out/Brevino take.mp4"
size=$((384 << 20))

cat >"$CASE_TMP/write.js" <<JS
const ipc = window.__BREVINO_IPC__;
const path = await ipc.invoke('plugin:dialog|save', { options: { defaultPath: 'Brevino take.mp4', filters: [{ name: 'Video', extensions: ['mp4'] }] } });
// A pattern the case can check byte for byte: byte i is (i * 7 + (i >> 20)) mod 256.
const bytes = new Uint8Array($size);
for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + (i >> 20)) & 255;
await ipc.invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path), options: '{}' } });
// The window closes during the write; were it not to, the case tells.
await new Promise((resolve) => setTimeout(resolve, 60000));
return 'the window was not closed';
JS

# One close during the write, with the program's profile (so the body's file) in `profile`.
close_during_write() {  # road, profile
  rm -rf "$out" && mkdir -p "$out"
  local started=$SECONDS status
  "$DRIVER" --profile "$2" --script-timeout 100 --save-answer "$target" --close-while-writing "$out" \
    --close-answer wait "$CASE_TMP/write.js" >"$CASE_TMP/out" 2>"$CASE_TMP/err"
  status=$?
  echo "$1: driver exit $status after $((SECONDS - started)) s: $(cat "$CASE_TMP/out")"
  grep -q 'closed while writing' "$CASE_TMP/err" || fail "$1: the window was never closed during the write: $(tail -n 5 "$CASE_TMP/err")"
  grep -q '^close question: ' "$CASE_TMP/err" || fail "$1: the close did not ask about the write under way"
  ! grep 'off the main thread' "$CASE_TMP/err" || fail "$1: a reply was sent off the main thread"
  [ "$status" -eq 0 ] || fail "$1: the program ended with status $status: $(tail -n 5 "$CASE_TMP/err")"
  leftover="$(find "$out" -name '.brevino-*.part')"
  [ -z "$leftover" ] || fail "$1: temporary files left: $leftover"
  if [ -e "$target" ]; then
    python3 - "$target" "$size" <<'PY' || fail "$1: the file is there but not whole"
import sys
path, size = sys.argv[1], int(sys.argv[2])
base = bytes((i * 7) & 255 for i in range(256)) * 4096  # one MiB of the pattern
with open(path, 'rb') as f:
    for block in range(size >> 20):
        if f.read(1 << 20) != base.translate(bytes((x + block) & 255 for x in range(256))):
            sys.exit(1)
    sys.exit(0 if f.read() == b'' else 1)
PY
    echo "$1: the whole file: $(stat -c %s "$target") bytes"
  else
    fail "$1: the take was lost: $(tail -n 5 "$CASE_TMP/err")"
  fi
  [ -z "$(ls -A "$out" | grep -v '^Brevino take.mp4$')" ] || fail "$1: something else was written: $(ls -A "$out")"
}
device() { stat -c %d "$1"; }
elsewhere=""
trap 'rm -rf "$elsewhere"' EXIT

# The body's file on the chosen folder's file system is linked in: the close lands while
# it is flushed to the disk. (A folder in memory flushes at once, with nothing to close
# during, so there the other road alone is taken.)
runs=0
if [ "$(stat -f -c %T "$out")" != tmpfs ]; then
  close_during_write linked "$CASE_TMP/profile"
  runs=$((runs + 1))
fi
# On another file system it is copied there: the close lands during the copy.
for other in /dev/shm /var/tmp /tmp; do
  [ -d "$other" ] && [ -w "$other" ] && [ "$(device "$other")" != "$(device "$out")" ] || continue
  elsewhere="$(mktemp -d "$other/brevino-close-case.XXXXXX")"
  close_during_write copied "$elsewhere"
  rm -rf "$elsewhere"
  elsewhere=""
  runs=$((runs + 1))
  break
done
((runs > 0)) || fail "neither road can be taken here"
echo ok

# Killed while the chunks of a large body are arriving: they wait in a file without a name
# in the program's cache folder, so nothing of them is left there, nor in the chosen folder.
rm -rf "$out" && mkdir -p "$out"
profile="$CASE_TMP/killed-profile"
cache="$profile/cache/com.brevino.player"
"$DRIVER" --profile "$profile" --script-timeout 100 --save-answer "$target" "$CASE_TMP/write.js" >"$CASE_TMP/killed-out" 2>&1 &
pid=$!
held=""
for _ in $(seq 600); do
  held="$(ls -l "/proc/$pid/fd" 2>/dev/null | grep -F "$cache/" | grep -F '(deleted)' || true)"
  [ -n "$held" ] && break
  sleep 0.1
done
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -n "$held" ] || fail "the upload's file never showed among the program's files: $(tail -n 5 "$CASE_TMP/killed-out")"
echo "killed while holding: $(awk '{print $(NF-1), $NF}' <<<"$held" | head -n 1)"
# Neither a temporary name of ours nor any file that starts with the body's bytes.
left="$(python3 - "$cache" <<'PY'
import os, sys
head = bytes((i * 7) & 255 for i in range(64))
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        path = os.path.join(folder, name)
        with open(path, 'rb') as f:
            if name.startswith('.brevino-') or f.read(64) == head:
                print(path)
PY
)"
[ -z "$left" ] || fail "left in the cache folder: $left"
[ -z "$(ls -A "$out")" ] || fail "left in the chosen folder: $(ls -A "$out")"
echo ok
