# Requests forged with the channel's key, straight to the ipc scheme: every length,
# offset, total or upload id that no bridge would send is refused with an error answer,
# and the program still answers afterwards. The first row is well formed and reaches the
# command (which then refuses for want of a path), so the others fail on their sizes.
# Then JSON commands forged with the key in the bridge's own world: a key repeated in a
# command's options, arguments, headers or the message itself is refused with the
# shell's argument error before any command sees it.
set -uo pipefail
cat >"$CASE_TMP/forge.js" <<'JS'
const K = window.__ipcKey;
const post = async (path, headers, body) => {
  const res = await fetch('ipc://localhost/' + path, { method: 'POST', headers: { 'X-Brevino-Ipc-Key': K, ...headers }, body });
  return JSON.parse(await res.text());
};
const write = encodeURIComponent('plugin:fs|write_file');
const four = new Uint8Array([1, 2, 3, 4]);
const length = (n) => ({ 'X-Brevino-Ipc-Length': n });
const chunk = (offset, total, size, id = 'a1') => ({ 'X-Brevino-Ipc-Upload': id, 'X-Brevino-Ipc-Offset': offset,
  'X-Brevino-Ipc-Total': total, 'X-Brevino-Ipc-Length': size });
const rows = [
  ['well formed', write, length('4'), four, /path` header is missing/],
  ['zero for four bytes', write, length('0'), four, /announced length/],
  ['negative', write, length('-1'), four, /length header/],
  ['2^63', write, length('9223372036854775808'), four, /length header/],
  ['2^64 + 1', write, length('18446744073709551617'), four, /length header/],
  ['64 GiB', write, length('68719476736'), four, /length header/],
  ['4 GiB + 1', write, length('4294967297'), four, /length header/],
  ['4 GiB for four bytes', write, length('4294967296'), four, /announced length|memory/],
  ['larger than the body', write, length('5'), four, /announced length/],
  ['smaller than the body', write, length('3'), four, /announced length/],
  ['not a number', write, length('four'), four, /length header/],
  ['a number with a tail', write, length('4x'), four, /length header/],
  ['a sign', write, length('+4'), four, /length header/],
  ['a length with no body', write, length('4'), undefined, /announced length/],
  ['chunk: negative offset', '.upload', chunk('-1', '8', '4'), four, /chunk headers/],
  ['chunk: total of 64 GiB', '.upload', chunk('0', '68719476736', '4'), four, /chunk headers/],
  ['chunk: total of 2^63', '.upload', chunk('0', '9223372036854775808', '4'), four, /chunk headers/],
  ['chunk: offset past the total', '.upload', chunk('8', '8', '4'), four, /out of range/],
  ['chunk: length larger than the body', '.upload', chunk('0', '8', '8'), four, /announced length/],
  ['chunk: length smaller than the body', '.upload', chunk('0', '2', '2'), four, /announced length/],
  ['chunk: shorter than its place', '.upload', chunk('0', '8', '4'), four, /out of its place/],
  ['chunk: one byte of a larger upload', '.upload', chunk('0', String(16 << 20), '1'), four.subarray(0, 1), /out of its place/],
  ['chunk: off the layout', '.upload', chunk('4', String(16 << 20), '4'), four, /out of its place/],
  ['chunk: offset not a number', '.upload', chunk('zero', '8', '4'), four, /chunk headers/],
  ['chunk: id too long', '.upload', chunk('0', '8', '4', 'f'.repeat(65)), four, /bad id/],
  ['final request: unknown upload', write, { 'X-Brevino-Ipc-Upload': 'nothing' }, undefined, /unknown id/],
  ['args nested too deeply', write, { 'X-Brevino-Ipc-Args': encodeURIComponent('['.repeat(300)), ...length('4') }, four, /nested too deeply/],
  ['args with a repeated option key', encodeURIComponent('plugin:placard|set_banner_position'),
    { 'X-Brevino-Ipc-Args': encodeURIComponent('{"options":{"position":"top","position":"bottom"}}'), ...length('4') }, four,
    /^invalid args `options` for command `set_banner_position`: the key "position" is repeated in one object$/],
  ['args with a repeated key', write, { 'X-Brevino-Ipc-Args': encodeURIComponent('{"a":1,"a":2}'), ...length('4') }, four,
    /^invalid args `a` for command `write_file`: the key "a" is repeated/],
];
const wrong = [];
for (const [name, path, headers, body, expected] of rows) {
  const answer = await post(path, headers, body);
  if (answer.ok !== false || !expected.test(String(answer.error))) wrong.push({ name, answer });
}
const alive = (await window.__BREVINO_IPC__.invoke('plugin:app|version')) === '0.2.0';
return (wrong.length === 0 && alive) || { wrong, alive };
JS
cat >"$CASE_TMP/json.js" <<'JS'
const h = window.webkit.messageHandlers.brevinoIpc;
const send = async (rest) => JSON.parse(await h.postMessage('{"key":"' + ipcKey + '",' + rest));
const banner = '"cmd":"plugin:placard|set_banner_position","args":';
const rows = [
  ['options without a repeated key reach the command', banner + '{"options":{"position":"top"}}}', /UNSUPPORTED_PLATFORM|NOT_INITIALIZED/],
  ['a repeated option key', banner + '{"options":{"position":"top","position":"bottom"}}}',
    /^invalid args `options` for command `set_banner_position`: the key "position" is repeated in one object$/],
  ['the same option key in two objects', banner + '{"options":{"position":"top"},"extra":{"position":"top"}}}', /UNSUPPORTED_PLATFORM|NOT_INITIALIZED/],
  ['a repeated key in a save filter', '"cmd":"plugin:dialog|save","args":{"options":{"filters":[{"name":"Video","name":"x","extensions":["mp4"]}]}}}',
    /^invalid args `options` for command `save`: the key "name" is repeated/],
  ['a repeated argument', '"cmd":"plugin:opener|open_url","args":{"url":"https://a.example/","url":"file:///etc/passwd"}}',
    /^invalid args `url` for command `open_url`: the key "url" is repeated/],
  ['a repeated token', '"cmd":"credentials_write","args":{"deviceId":"00000000000000000000000000000000","refresh":"a","refresh":"b"}}',
    /^invalid args `refresh` for command `credentials_write`: the key "refresh" is repeated/],
  ['a repeated command', '"cmd":"plugin:app|version","cmd":"quit"}', /^invalid IPC message: the key "cmd" is repeated/],
  ['a repeated key field', '"cmd":"quit","key":"' + ipcKey + '"}', /^invalid IPC message: the key "key" is repeated/],
  ['a header named twice', '"cmd":"plugin:app|version","headers":{"Path":"a","path":"b"}}', /^invalid IPC message: the header "path" is repeated/],
];
const wrong = [];
for (const [name, rest, expected] of rows) {
  const answer = await send(rest);
  const text = typeof answer.error === 'object' ? JSON.stringify(answer.error) : String(answer.error);
  if (answer.ok !== false || !expected.test(text)) wrong.push({ name, answer });
}
const alive = await send('"cmd":"plugin:app|version"}');
return (wrong.length === 0 && alive.value === '0.2.0') || { wrong, alive };
JS
res="$("$DRIVER" --ipc-key "$CASE_TMP/forge.js")"; rc=$?
echo "raw: $res (exit $rc)"
[ "$rc" -eq 0 ] && [ "$res" == true ] || exit 1
res="$("$DRIVER" --ipc-key --bridge-world "$CASE_TMP/json.js")"; rc=$?
echo "json: $res (exit $rc)"
[ "$rc" -eq 0 ] && [ "$res" == true ]
