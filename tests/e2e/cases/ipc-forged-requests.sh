# Requests forged with the channel's key, straight to the ipc scheme: every length,
# offset, total or upload id that no bridge would send is refused with an error answer,
# and the program still answers afterwards. The first row is well formed and reaches the
# command (which then refuses for want of a path), so the others fail on their sizes.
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
  ['chunk: length larger than the body', '.upload', chunk('0', '8', '6'), four, /announced length/],
  ['chunk: length smaller than the body', '.upload', chunk('0', '8', '2'), four, /announced length/],
  ['chunk: offset not a number', '.upload', chunk('zero', '8', '4'), four, /chunk headers/],
  ['chunk: id too long', '.upload', chunk('0', '8', '4', 'f'.repeat(65)), four, /bad id/],
  ['final request: unknown upload', write, { 'X-Brevino-Ipc-Upload': 'nothing' }, undefined, /unknown id/],
  ['args nested too deeply', write, { 'X-Brevino-Ipc-Args': encodeURIComponent('['.repeat(300)), ...length('4') }, four, /nested too deeply/],
];
const wrong = [];
for (const [name, path, headers, body, expected] of rows) {
  const answer = await post(path, headers, body);
  if (answer.ok !== false || !expected.test(String(answer.error))) wrong.push({ name, answer });
}
const alive = (await window.__BREVINO_IPC__.invoke('plugin:app|version')) === '0.2.0';
return (wrong.length === 0 && alive) || { wrong, alive };
JS
res="$("$DRIVER" --ipc-key "$CASE_TMP/forge.js")"; rc=$?
echo "$res (exit $rc)"
[ "$rc" -eq 0 ] && [ "$res" == true ]
