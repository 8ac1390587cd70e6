#!/usr/bin/env bash
# Keyring benchmark: the page's round trip through the credential commands (write,
# read, delete of one item) on a headless keyring on a private session bus, and the
# same without a bus (the refusal the page falls back on). Prints the median and the
# slowest of N rounds in milliseconds. Needs a build (bash scripts/build.sh).
# Usage: bash bench/account/keyring.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/lib/under-xvfb.sh" "$@"
rounds="${1:-50}"
cat >"$work/rounds.js" <<JS
const ipc = window.__BREVINO_IPC__;
const deviceId = 'bench' + '0'.repeat(27);
const times = { write: [], read: [], delete: [] };
const timed = async (name, command, args) => {
  const t0 = performance.now();
  try { await ipc.invoke(command, args); } catch { /* a refusal is timed too */ }
  times[name].push(performance.now() - t0);
};
for (let i = 0; i < $rounds; i++) {
  await timed('write', 'credentials_write', { deviceId, refresh: 'rt-bench-' + i, token: 'at-bench-' + i });
  await timed('read', 'credentials_read', { deviceId });
  await timed('delete', 'credentials_delete', { deviceId });
}
const figures = (list) => { const s = list.slice().sort((a, b) => a - b); return { median: +s[s.length >> 1].toFixed(2), slowest: +s[s.length - 1].toFixed(2) }; };
return Object.fromEntries(Object.entries(times).map(([k, v]) => [k, figures(v)]));
JS
keyring() {
  mkdir -p "$work/keyring/data" "$work/keyring/runtime" && chmod 700 "$work/keyring/runtime"
  printf %s PASS | HOME="$work/keyring" XDG_DATA_HOME="$work/keyring/data" XDG_RUNTIME_DIR="$work/keyring/runtime" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
}
export -f keyring
export work rounds root
echo "headless keyring, $rounds rounds (ms):"
# The bus activates the accessibility services, which talk on the terminal.
dbus-run-session -- bash -c 'keyring; "$root/build/tests/brevino-page-driver" "$work/rounds.js" 2>/dev/null' 2>/dev/null | grep '^{'
echo "no session bus, $rounds rounds (ms):"
env -u DBUS_SESSION_BUS_ADDRESS "$root/build/tests/brevino-page-driver" "$work/rounds.js" 2>/dev/null
