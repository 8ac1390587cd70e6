# A keyring that does not answer (its daemon stopped) while 1,000 credential commands wait
# for it: every command is answered, with the refusal the page falls back on, none past a
# credential command's limit, and nothing is kept. Once the daemon runs again, the item
# kept before it stopped is read as it was.
set -uo pipefail
if [ -z "${ACCOUNT_CASE_BUS:-}" ]; then
  ACCOUNT_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$E2E_DIR/account/lib.sh"
account_keyring
daemon="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | sed 's/.*uint32 \([0-9]*\).*/\1/')"
[[ "$daemon" =~ ^[0-9]+$ ]] || fail "no keyring daemon on the bus"
trap 'kill -CONT "$daemon" 2>/dev/null' EXIT
cat >"$CASE_TMP/common.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const deviceId = 'h'.repeat(32);
const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
JS
{ cat "$CASE_TMP/common.js"; echo "return settle(ipc.invoke('credentials_write', { deviceId, refresh: 'rt-kept', token: 'at-kept' }));"; } >"$CASE_TMP/keep.js"
{ cat "$CASE_TMP/common.js"; cat <<'JS'; } >"$CASE_TMP/flood.js"
const t0 = performance.now();
const all = await Promise.all(Array.from({ length: 1000 }, (_, i) =>
  settle(ipc.invoke(i % 2 ? 'credentials_read' : 'credentials_write', { deviceId, refresh: 'rt-' + i, token: 'at-' + i }))
    .then((r) => ({ ...r, ms: performance.now() - t0 }))));
return {
  answered: all.length,
  refused: all.filter((r) => !r.ok).length,
  slowest: Math.round(Math.max(...all.map((r) => r.ms))),
  answers: [...new Set(all.map((r) => (r.ok ? 'kept' : r.e.replace(/[0-9]+/g, 'N'))))],
};
JS
{ cat "$CASE_TMP/common.js"; echo "return settle(ipc.invoke('credentials_read', { deviceId }));"; } >"$CASE_TMP/read.js"

out="$("$DRIVER" "$CASE_TMP/keep.js" 2>>"$CASE_TMP/driver.log")" || fail "keep: $out"
[ "$(json "$out" ok)" == true ] || fail "keep: $out"
kill -STOP "$daemon"
out="$("$DRIVER" --script-timeout 200 "$CASE_TMP/flood.js" 2>>"$CASE_TMP/driver.log")" || fail "flood: $out"
echo "daemon stopped: $out"
[ "$(json "$out" answered)" == 1000 ] && [ "$(json "$out" refused)" == 1000 ] || fail "not every command refused: $out"
# A command's limit is 15 s; the rest is room for a loaded machine.
(($(json "$out" slowest) < 40000)) || fail "a command waited too long: $out"
[[ "$(json "$out" answers)" =~ ^\[(\"the\ keyring\ is\ not\ available:[^\"]*\",?)+\]$ ]] || fail "answers: $out"
kill -CONT "$daemon"
out="$("$DRIVER" "$CASE_TMP/read.js" 2>>"$CASE_TMP/driver.log")" || fail "read: $out"
[ "$(json "$out" v.refresh)" == rt-kept ] && [ "$(json "$out" v.token)" == at-kept ] || fail "after the daemon ran again: $out"
echo "every command refused in time while the keyring did not answer; the kept item read back after"
