# Closing the window while a large file is being written: the program waits for the
# write (within its bound) and ends; the chosen file is there whole, or not at all, and
# no temporary .part file is left in the folder.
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

started=$SECONDS
"$DRIVER" --script-timeout 100 --save-answer "$target" --close-while-writing "$out" "$CASE_TMP/write.js" \
  >"$CASE_TMP/out" 2>"$CASE_TMP/err"
status=$?
echo "driver exit $status after $((SECONDS - started)) s: $(cat "$CASE_TMP/out")"
grep -q 'closed while writing' "$CASE_TMP/err" || fail "the window was never closed during the write: $(tail -n 5 "$CASE_TMP/err")"
leftover="$(find "$out" -name '.brevino-*.part')"
[ -z "$leftover" ] || fail "temporary files left: $leftover"
if [ -e "$target" ]; then
  python3 - "$target" "$size" <<'PY' || fail "the file is there but not whole"
import sys
path, size = sys.argv[1], int(sys.argv[2])
base = bytes((i * 7) & 255 for i in range(256)) * 4096  # one MiB of the pattern
with open(path, 'rb') as f:
    for block in range(size >> 20):
        if f.read(1 << 20) != base.translate(bytes((x + block) & 255 for x in range(256))):
            sys.exit(1)
    sys.exit(0 if f.read() == b'' else 1)
PY
  echo "the whole file: $(stat -c %s "$target") bytes"
else
  echo "no file"
fi
[ -z "$(ls -A "$out" | grep -v '^Brevino take.mp4$')" ] || fail "something else was written: $(ls -A "$out")"
echo ok
