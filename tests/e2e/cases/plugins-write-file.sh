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
# The page reports the SHA-256 of what it sent; the file must have the same.
digest_js="const sha256 = async (b) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', b))].map((x) => x.toString(16).padStart(2, '0')).join('');"
same() {  # file, driver output holding "sha":"<hex>"
  [ "$(sha256sum "$1" | cut -d' ' -f1)" == "$(grep -o '"sha":"[0-9a-f]*"' <<<"$2" | cut -d'"' -f4)" ]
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
const bytes = pattern(1234567);
const again = await write(p, bytes);
$digest_js
const ok = p === '$chosen' && first.ok === null && /^forbidden path/.test(other.error) && dotted.error !== undefined && again.ok === null;
return ok ? { ok, sha: await sha256(bytes) } : { p, first, other, dotted, again };
JS
res="$("$DRIVER" --save-answer "$chosen" "$CASE_TMP/chosen.js")"; echo "chosen: $res"
grep -q '"ok":true' <<<"$res" || fail "chosen path"
same "$chosen" "$res" || fail "the bytes differ"
chosen_sha="$(sha256sum "$chosen")"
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
[ "$(sha256sum "$chosen")" == "$chosen_sha" ] || fail "a refused write changed the file"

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
$digest_js
return w.ok === null ? { ok: true, sha: await sha256(globalThis.__bigBytes) } : w;
JS
rm -f "$CASE_TMP/memory.log"
res="$("$DRIVER" --script-timeout 90 --save-answer "$big" --memory-log "$CASE_TMP/memory.log" "$CASE_TMP/big-choose.js" "$CASE_TMP/big-write.js")"
echo "50 MB: $(echo $res)"
[ "$(head -n 1 <<<"$res")" == true ] && grep -q '"ok":true' <<<"$res" || fail "50 MB write"
[ "$(stat -c %s "$big")" -eq "$size" ] || fail "50 MB size"
same "$big" "$res" || fail "50 MB bytes differ"
line="$(grep big-write.js "$CASE_TMP/memory.log")"; echo "memory: $line"
field() { grep -o "\"$1\":[0-9-]*" <<<"$line" | cut -d: -f2; }
delta_kb=$(($(field peak_kb) - $(field rss_before_kb)))
echo "peak above the start of the write: $((delta_kb / 1024)) MiB = $((delta_kb * 100 / (size / 1024))) % of the body"
((delta_kb > 0 && delta_kb * 1024 < 3 * size)) || fail "peak memory"

# 6. A Blob body, as a finished video is sent: one under a chunk and one over several chunks with
# a short last one; each file holds exactly the Blob's bytes.
for size in 1000003 $((20 * 1024 * 1024 + 12345)); do
  target="$out/blob-$size.webm"
  cat >"$CASE_TMP/blob.js" <<JS
$(cat "$CASE_TMP/lib.js")
$digest_js
const bytes = pattern($size);
const p = await save();
const w = await write(p, new Blob([bytes], { type: 'video/webm' }));
return w.ok === null ? { ok: true, sha: await sha256(bytes) } : { p, w };
JS
  res="$("$DRIVER" --script-timeout 60 --save-answer "$target" "$CASE_TMP/blob.js")"; echo "blob $size: $res"
  grep -q '"ok":true' <<<"$res" || fail "blob $size"
  [ "$(stat -c %s "$target")" -eq "$size" ] || fail "blob $size: size"
  same "$target" "$res" || fail "blob $size: bytes differ"
done
