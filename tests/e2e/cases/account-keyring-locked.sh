# The keyring kept open between commands is asked again whether it is locked: once the
# collection is locked while the player runs, a write is refused as locked, at once, with
# no prompt, and nothing is stored. The write under way as the collection locks (checked
# before, stored after) is refused the same way: no prompt is ever shown.
set -uo pipefail
if [ -z "${ACCOUNT_CASE_BUS:-}" ]; then
  ACCOUNT_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$E2E_DIR/account/lib.sh"
account_keyring
watch_prompts
id="$(printf 'k%.0s' $(seq 32))"
cat >"$CASE_TMP/locked.js" <<JS
const ipc = window.__BREVINO_IPC__;
const deviceId = '$id';
const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
const first = await settle(ipc.invoke('credentials_write', { deviceId, refresh: 'rt-0', token: 'at-0' }));
// Writes again until the case has locked the collection (it does so once the first is in).
for (let i = 1; i < 600; i++) {
  const t0 = performance.now();
  const r = await settle(ipc.invoke('credentials_write', { deviceId, refresh: 'rt-' + i, token: 'at-' + i }));
  if (!r.ok) return { first: first.ok, refused: r.e, ms: Math.round(performance.now() - t0) };
  await new Promise((resolve) => setTimeout(resolve, 100));
}
return { first: first.ok, refused: null };
JS
"$DRIVER" --script-timeout 100 "$CASE_TMP/locked.js" >"$CASE_TMP/out" 2>>"$CASE_TMP/driver.log" &
driver=$!
for _ in $(seq 600); do [ -n "$(secret-tool lookup device "$id" 2>/dev/null)" ] && break; sleep 0.1; done
[ -n "$(secret-tool lookup device "$id" 2>/dev/null)" ] || fail "the first write never reached the keyring"
lock_keyring
wait "$driver" || fail "driver: $(cat "$CASE_TMP/out")"
out="$(cat "$CASE_TMP/out")"
echo "$out"
[ "$(json "$out" first)" == true ] || fail "the first write: $out"
[ "$(json "$out" refused)" == "the keyring is not available: the default collection is locked" ] || fail "after the lock: $out"
prompts="$(prompts_called)"
! grep -qx Prompt <<<"$prompts" || fail "a prompt was shown: $(tr '\n' ' ' <<<"$prompts")"
echo "a write after the lock was refused as locked, no prompt shown"
