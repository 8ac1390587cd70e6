#!/usr/bin/env bash
# Keyless-message benchmark: how soon the native side answers a command sent right
# behind a keyless message of 16 MiB. Sent from the bridge's own script world (where the
# message handler is; no page script can reach it), and from the page through its bridge
# (refused before it leaves the page). Prints, per road, the median and the slowest of N
# rounds in milliseconds: `answer` (the command behind it), `post` (the sender's own
# handing over of the 16 MiB), `alone` (the same command with nothing before it).
# Target: the median answer within 100 ms (exit 1 when missed). Needs a build.
# Usage: bash bench/ipc/keyless.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/lib/under-xvfb.sh" "$@"
rounds="${1:-20}"
figures='const figures = (list) => { const s = list.slice().sort((a, b) => a - b);
  return { median: +s[s.length >> 1].toFixed(1), slowest: +s[s.length - 1].toFixed(1) }; };'
cat >"$work/world.js" <<JS
$figures
const h = window.webkit.messageHandlers.brevinoIpc;
const send = (v) => h.postMessage(v);
const version = '{"key":"' + ipcKey + '","cmd":"plugin:app|version"}';
const t = { answer: [], post: [], alone: [] };
for (let i = 0; i < $rounds; i++) {
  let t0 = performance.now();
  await send(version);
  t.alone.push(performance.now() - t0);
  const flood = '{"key":"nope","cmd":"quit","pad":"' + 'a'.repeat(16 * 1048576 - 64 - (i % 7)) + '"}';
  t0 = performance.now();
  const refused = send(flood);
  t.post.push(performance.now() - t0);
  await send(version);
  t.answer.push(performance.now() - t0);
  await refused;
}
return Object.fromEntries(Object.entries(t).map(([k, v]) => [k, figures(v)]));
JS
cat >"$work/page.js" <<JS
$figures
const ipc = window.__BREVINO_IPC__;
const t = { answer: [], post: [], alone: [] };
for (let i = 0; i < $rounds; i++) {
  let t0 = performance.now();
  await ipc.invoke('plugin:app|version');
  t.alone.push(performance.now() - t0);
  t0 = performance.now();
  const refused = ipc.invoke('plugin:app|version', { pad: 'a'.repeat(16 * 1048576 - (i % 7)) }).catch(() => null);
  t.post.push(performance.now() - t0);
  await ipc.invoke('plugin:app|version');
  t.answer.push(performance.now() - t0);
  await refused;
}
return Object.fromEntries(Object.entries(t).map(([k, v]) => [k, figures(v)]));
JS
driver="$root/build/tests/brevino-page-driver"
world="$("$driver" --ipc-key --bridge-world --script-timeout 300 "$work/world.js" 2>/dev/null)"
page="$("$driver" --script-timeout 300 "$work/page.js" 2>/dev/null)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $rounds rounds (ms)"
echo "bridge world: $world"
echo "page:         $page"
node -e '
  const [w, p] = process.argv.slice(1).map(JSON.parse);
  const missed = [["bridge world", w], ["page", p]].filter(([, r]) => !(r.answer.median <= 100));
  for (const [road, r] of missed) console.log("target missed (" + road + "): median answer " + r.answer.median + " ms > 100 ms");
  process.exit(missed.length ? 1 : 0);' "$world" "$page"
