# The file write stores exactly the bytes sent, only to a path the save dialog returned
# during this run, whole or not at all; the driver's dialog answers with a chosen path.
# Also: a 50 MB write whose peak memory in the application stays under 3x its size.
set -uo pipefail
out="$CASE_TMP/out"
mkdir -p "$out"

# The page's bytes: a block of a prime length, repeated, so no run of it lines up by chance.
cat >"$CASE_TMP/lib.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const pattern = (size) => {
  const block = 65521, bytes = new Uint8Array(size);
  for (let i = 0; i < Math.min(block, size); i++) bytes[i] = (i * 7 + (i >> 8)) & 255;
  for (let at = block; at < size; at += block) bytes.copyWithin(at, 0, Math.min(block, size - at));
  return bytes;
};
const attempt = async (...a) => { try { return { ok: await ipc.invoke(...a) }; } catch (e) { return { error: String(e) }; } };
const save = () => ipc.invoke('plugin:dialog|save', { options: { defaultPath: 'Brevino 2026-03-05 14-07-09.mp4', filters: [{ name: 'Video', extensions: ['mp4'] }] } });
const write = (path, bytes, options = '{}') => attempt('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path), options } });
JS
expect() {  # python check: file $1 holds the pattern of size $2
  python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
block = bytes(((i * 7 + (i >> 8)) & 255) for i in range(65521))
want = (block * (size // len(block) + 1))[:size]
got = open(path, 'rb').read()
sys.exit(0 if got == want else 1)
PY
}
fail() { echo "FAIL: $*"; exit 1; }

# 1. Nothing chosen yet: every path is refused and nothing is created.
cat >"$CASE_TMP/refused.js" <<JS
$(cat "$CASE_TMP/lib.js")
const target = '$out/never.mp4';
const r = {
  write: await write(target, pattern(10)),
  open: await attempt('plugin:fs|open', { path: target, options: { write: true, create: true } }),
  noPath: await attempt('plugin:fs|write_file', pattern(1), { headers: { options: '{}' } }),
  noOptions: await attempt('plugin:fs|write_file', pattern(1), { headers: { path: encodeURIComponent(target) } }),
  append: await write(target, pattern(1), '{"append":true}'),
};
const ok = /^forbidden path/.test(r.write.error) && /^forbidden path/.test(r.open.error) &&
  /path. header is missing/.test(r.noPath.error) && /options. header is missing/.test(r.noOptions.error) && r.append.error !== undefined;
return ok || r;
JS
res="$("$DRIVER" "$CASE_TMP/refused.js")"; echo "refused: $res"
[ "$res" == true ] || fail "unchosen path"
[ -z "$(ls -A "$out")" ] || fail "something was created: $(ls -A "$out")"

# 2. The chosen path: exact bytes; a second path stays refused; overwriting replaces.
chosen="$out/Brevino 2026-03-05 14-07-09.mp4"
cat >"$CASE_TMP/chosen.js" <<JS
$(cat "$CASE_TMP/lib.js")
const p = await save();
const first = await write(p, pattern(200000));
const other = await write('$out/other.mp4', pattern(10));
const dotted = await write('$out/./x/../other.mp4', pattern(10));
const again = await write(p, pattern(1234567));
return (p === '$chosen' && first.ok === null && /^forbidden path/.test(other.error) && dotted.error !== undefined && again.ok === null) || { p, first, other, dotted, again };
JS
res="$("$DRIVER" --save-answer "$chosen" "$CASE_TMP/chosen.js")"; echo "chosen: $res"
[ "$res" == true ] || fail "chosen path"
expect "$chosen" 1234567 || fail "the bytes differ"
[ "$(ls -A "$out")" == "$(basename "$chosen")" ] || fail "extra files: $(ls -A "$out")"

# 3. Cancelled: null, and the earlier choice of another run is not writable.
cat >"$CASE_TMP/cancel.js" <<JS
$(cat "$CASE_TMP/lib.js")
const p = await save();
const w = await write('$chosen', pattern(5));
return (p === null && /^forbidden path/.test(w.error)) || { p, w };
JS
res="$("$DRIVER" --save-answer "" "$CASE_TMP/cancel.js")"; echo "cancelled: $res"
[ "$res" == true ] || fail "cancel"
expect "$chosen" 1234567 || fail "a refused write changed the file"

# 4. A chosen path in a folder that does not exist: the page gets the error, nothing appears.
cat >"$CASE_TMP/missing.js" <<JS
$(cat "$CASE_TMP/lib.js")
const p = await save();
const w = await write(p, pattern(100));
return /does not exist/.test(w.error) || { p, w };
JS
res="$("$DRIVER" --save-answer "$out/missing/v.mp4" "$CASE_TMP/missing.js")"; echo "missing folder: $res"
[ "$res" == true ] || fail "missing folder"
[ ! -e "$out/missing" ] || fail "the folder was created"

# 5. 50 MB: exact bytes, and the application's peak memory during the write.
size=$((50 * 1024 * 1024))
big="$out/big.mp4"
cat >"$CASE_TMP/big-choose.js" <<JS
$(cat "$CASE_TMP/lib.js")
globalThis.__bigBytes = pattern($size);
return (await save()) === '$big';
JS
cat >"$CASE_TMP/big-write.js" <<JS
$(cat "$CASE_TMP/lib.js")
const w = await write('$big', globalThis.__bigBytes);
return w.ok === null || w;
JS
rm -f "$CASE_TMP/memory.log"
res="$("$DRIVER" --script-timeout 90 --save-answer "$big" --memory-log "$CASE_TMP/memory.log" "$CASE_TMP/big-choose.js" "$CASE_TMP/big-write.js")"
echo "50 MB: $(echo $res)"
[ "$res" == "$(printf 'true\ntrue')" ] || fail "50 MB write"
[ "$(stat -c %s "$big")" -eq "$size" ] || fail "50 MB size"
expect "$big" "$size" || fail "50 MB bytes differ"
line="$(grep big-write.js "$CASE_TMP/memory.log")"; echo "memory: $line"
python3 - "$line" "$size" <<'PY' || fail "peak memory"
import json, sys
m, size = json.loads(sys.argv[1]), int(sys.argv[2])
delta = (m["peak_kb"] - m["rss_before_kb"]) * 1024
print(f"peak above the start of the write: {delta / 2**20:.1f} MiB = {delta / size:.2f} x the body")
sys.exit(0 if 0 < delta < 3 * size else 1)
PY
