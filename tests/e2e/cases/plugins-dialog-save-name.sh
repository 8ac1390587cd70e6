# A name chosen in the save dialog without an extension gets the take's: the dialog
# answering "take" gives "take.mp4" for an MP4 take and "take.webm" for a WebM one, the
# page is told that name, and the file of that name is the one written; a name with an
# extension stays as chosen.
set -uo pipefail
cat >"$CASE_TMP/save.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const take = async (ext) => {
  const path = await ipc.invoke('plugin:dialog|save', {
    options: { defaultPath: `Brevino 2026-03-05 14-07-09.${ext}`, filters: [{ name: 'Video', extensions: [ext] }] },
  });
  await ipc.invoke('plugin:fs|write_file', new TextEncoder().encode(ext), {
    headers: { path: encodeURIComponent(path), options: '{}' },
  });
  return path;
};
return [await take('mp4'), await take('webm')];
JS
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$CASE_TMP/bare" "$CASE_TMP/named"

out="$("$DRIVER" --save-answer "$CASE_TMP/bare/take" "$CASE_TMP/save.js" 2>"$CASE_TMP/bare.log")" || fail "driver: $out"
echo "bare: $out"
[ "$out" == "[\"$CASE_TMP/bare/take.mp4\",\"$CASE_TMP/bare/take.webm\"]" ] || fail "the page was told other names"
[ "$(ls "$CASE_TMP/bare" | tr '\n' ' ')" == "take.mp4 take.webm " ] || fail "files: $(ls "$CASE_TMP/bare")"
[ "$(cat "$CASE_TMP/bare/take.mp4")" == mp4 ] && [ "$(cat "$CASE_TMP/bare/take.webm")" == webm ] || fail "contents"

out="$("$DRIVER" --save-answer "$CASE_TMP/named/take.MP4" "$CASE_TMP/save.js" 2>"$CASE_TMP/named.log")" || fail "driver: $out"
echo "named: $out"
[ "$out" == "[\"$CASE_TMP/named/take.MP4\",\"$CASE_TMP/named/take.MP4\"]" ] || fail "a name with an extension changed"
[ "$(ls "$CASE_TMP/named")" == take.MP4 ] || fail "files: $(ls "$CASE_TMP/named")"
