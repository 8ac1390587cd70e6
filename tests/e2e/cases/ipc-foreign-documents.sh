# The bridge only in our own pages. A page script sends the main view to a data: address,
# a page on another origin (a local server on 127.0.0.1), a blob: document of its own, the
# ipc scheme and a file: address: each is refused (the page stays, with its bridge, and
# the server is never asked). It may go to about:blank, which has no bridge, and there even
# a script holding the key cannot quit, read the keyring or run a plugin command.
set -uo pipefail
log="$CASE_TMP/server.log"
node -e '
  const http = require("http"), fs = require("fs");
  const [log, portFile] = process.argv.slice(1);
  const hostile = "<script>fetch(\"/report?\" + typeof window.__BREVINO_IPC__)</script>";
  http.createServer((req, res) => {
    fs.appendFileSync(log, req.url + "\n");
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(hostile);
  }).listen(0, "127.0.0.1", function () { fs.writeFileSync(portFile, String(this.address().port)); });
' "$log" "$CASE_TMP/port" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$CASE_TMP/port" ] && break; sleep 0.05; done
port="$(cat "$CASE_TMP/port")"
[ -n "$port" ] || { echo "the server did not start"; exit 1; }
: >"$log"

cat >"$CASE_TMP/away.js" <<JS
const ipc = window.__BREVINO_IPC__;
window.__stayed = true;
const blob = URL.createObjectURL(new Blob(['<p>made here</p>'], { type: 'text/html' }));
const targets = ['data:text/html,<p>data</p>', 'http://127.0.0.1:$port/hostile.html', blob,
  'ipc://localhost/quit', 'file:///etc/hostname', 'about:version'];
const seen = [];
for (const target of targets) {
  location.href = target;
  // A navigation the view took would leave the view on another address, where even this
  // page's commands are refused; a few round trips give the view time to decide.
  for (let i = 0; i < 5; i++) {
    await new Promise((r) => setTimeout(r, 0));
    seen.push(await ipc.invoke('plugin:app|version').catch((e) => String(e)));
  }
}
return { stayed: window.__stayed === true && location.origin === 'brevino://localhost', answers: [...new Set(seen)] };
JS
cat >"$CASE_TMP/still.js" <<'JS'
// Run after the navigations: the same document, still with its bridge.
await new Promise((r) => setTimeout(r, 2000));
return window.__stayed === true && typeof window.__BREVINO_IPC__ === 'object' && location.href === 'brevino://localhost/index.html';
JS
out="$("$DRIVER" --requests "$CASE_TMP/away.js" "$CASE_TMP/still.js" 2>/dev/null)"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] || exit 1
[ "$(sed -n 1p <<<"$out")" == '{"stayed":true,"answers":["0.2.0"]}' ] || exit 1
[ "$(sed -n 2p <<<"$out")" == true ] || exit 1
if grep -E '"request":"(data:text/html|http://127|blob:|file:|ipc://localhost/quit|about:)' <<<"$out"; then echo "the view loaded one of them"; exit 1; fi
[ ! -s "$log" ] || { echo "the server was asked: $(cat "$log")"; exit 1; }

cat >"$CASE_TMP/blank.js" <<'JS'
location.href = 'about:blank';
await new Promise(() => {});
JS
cat >"$CASE_TMP/there.js" <<'JS'
// In about:blank, with the key (the driver's test hook hands it to the script).
const post = async (command, args) => {
  const res = await fetch('ipc://localhost/' + encodeURIComponent(command), { method: 'POST',
    headers: { 'X-Brevino-Ipc-Key': ipcKey, 'X-Brevino-Ipc-Args': encodeURIComponent(JSON.stringify(args)) },
    body: new Uint8Array(0) });
  return JSON.parse(await res.text());
};
const answers = {
  quit: await post('quit', {}),
  read: await post('credentials_read', { deviceId: '0123456789abcdef0123456789abcdef' }),
  version: await post('plugin:app|version', {}),
};
const refused = Object.entries(answers).every(([name, a]) => a.ok === false &&
  a.error === 'Command ' + (name === 'quit' ? 'quit' : name === 'read' ? 'credentials_read' : 'plugin:app|version') + ' not allowed by ACL');
const bare = location.href === 'about:blank' && window.__BREVINO_IPC__ === undefined &&
  !(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brevinoIpc);
return (refused && bare) || { answers, href: location.href, bridge: typeof window.__BREVINO_IPC__ };
JS
# The first script never ends by itself: the view leaves its document.
out="$("$DRIVER" --ipc-key --script-timeout 60 "$CASE_TMP/blank.js" "$CASE_TMP/there.js" 2>/dev/null)"; rc=$?
echo "$out (exit $rc)"
[ "$(tail -n 1 <<<"$out")" == true ]
