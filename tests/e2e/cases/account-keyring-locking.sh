# A collection that locks while writes follow one another with no pause between them: the
# write under way as it locks may have passed the check before and reach the store after.
# The first write refused is refused as locked, at once (no prompt to wait for), no prompt
# is ever shown, and every write after it is refused the same way.
set -uo pipefail
if [ -z "${ACCOUNT_CASE_BUS:-}" ]; then
  ACCOUNT_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$E2E_DIR/account/lib.sh"
account_keyring
watch_prompts
id="$(printf 'q%.0s' $(seq 32))"
cat >"$CASE_TMP/locking.js" <<JS
const ipc = window.__BREVINO_IPC__;
const deviceId = '$id';
const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
const write = (i) => settle(ipc.invoke('credentials_write', { deviceId, refresh: 'rt-' + i, token: 'at-' + i }));
const first = await write(0);
// Back to back until the case has locked the collection (it does so once the first is in).
for (let i = 1; i < 100000; i++) {
  const r = await write(i);
  if (r.ok) continue;
  const after = [];
  for (let j = 1; j <= 3; j++) after.push((await write(i + j)).e ?? 'kept');
  return { first: first.ok, refused: r.e, after };
}
return { first: first.ok, refused: null };
JS
"$DRIVER" --script-timeout 100 "$CASE_TMP/locking.js" >"$CASE_TMP/out" 2>>"$CASE_TMP/driver.log" &
driver=$!
for _ in $(seq 600); do [ -n "$(secret-tool lookup device "$id" 2>/dev/null)" ] && break; sleep 0.1; done
[ -n "$(secret-tool lookup device "$id" 2>/dev/null)" ] || fail "the first write never reached the keyring"
lock_keyring
wait "$driver" || fail "driver: $(cat "$CASE_TMP/out")"
out="$(cat "$CASE_TMP/out")"
echo "$out"
locked="the keyring is not available: the default collection is locked"
[ "$(json "$out" first)" == true ] || fail "the first write: $out"
[ "$(json "$out" refused)" == "$locked" ] || fail "as the collection locked: $out"
[ "$(json "$out" after)" == "[\"$locked\",\"$locked\",\"$locked\"]" ] || fail "after the lock: $out"
prompts="$(prompts_called)"
! grep -qx Prompt <<<"$prompts" || fail "a prompt was shown: $(tr '\n' ' ' <<<"$prompts")"
echo "refused as locked, no prompt shown; prompts the daemon made, dismissed: $(grep -cx Dismiss <<<"$prompts")"
