# 300 credential commands at once (writes, deletes and reads over three device ids) on a
# headless keyring: they run one at a time in the order sent, so every reply says what
# the keyring held right then: a write its tokens, a delete nothing, a read the last
# write or delete before it. At the end the keyring (read with secret-tool) holds exactly
# what the replies said, one item per device id. A fifth device id is not kept.
set -uo pipefail
if [ -z "${ACCOUNT_CASE_BUS:-}" ]; then
  ACCOUNT_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$E2E_DIR/account/lib.sh"
account_keyring
cat >"$CASE_TMP/flood.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const ids = ['a', 'b', 'c'].map((c) => c.repeat(32));
const commands = [];
for (let i = 0; i < 300; i++) {
  const deviceId = ids[(i * 7) % 3];
  const pick = (i * 13) % 10;
  if (pick < 5) commands.push({ i, command: 'credentials_write', args: { deviceId, refresh: 'rt-' + i, token: 'at-' + i } });
  else if (pick < 8) commands.push({ i, command: 'credentials_delete', args: { deviceId } });
  else commands.push({ i, command: 'credentials_read', args: { deviceId } });
}
const settled = [];  // in the order the replies came
await Promise.all(commands.map((c) => ipc.invoke(c.command, c.args).then(
  (value) => settled.push({ ...c, ok: true, value }), (error) => settled.push({ ...c, ok: false, error }))));
// Replay the replies in order against a model of the keyring.
const held = {};  // id -> tokens, null, or undefined when not known
for (const id of ids) held[id] = null;
const wrong = [];
let failed = 0;
for (const r of settled) {
  const id = r.args.deviceId;
  const tokens = { refresh: r.args.refresh, token: r.args.token };
  if (!r.ok) {
    failed++;
    // A refusal says the keyring did not act, or that what it holds is not known.
    if (/not known/.test(String(r.error))) held[id] = undefined;
    continue;
  }
  if (r.command === 'credentials_write') {
    if (JSON.stringify(r.value) !== JSON.stringify(tokens)) wrong.push(r);
    held[id] = tokens;
  } else if (r.command === 'credentials_delete') {
    if (r.value !== null) wrong.push(r);
    held[id] = null;
  } else if (held[id] !== undefined && JSON.stringify(r.value) !== JSON.stringify(held[id])) {
    wrong.push({ ...r, expected: held[id] });
  }
}
const same = (a, b) => JSON.stringify(a && { refresh: a.refresh, token: a.token }) === JSON.stringify(b && { refresh: b.refresh, token: b.token });
for (const id of ids) {
  const read = await ipc.invoke('credentials_read', { deviceId: id });
  if (held[id] !== undefined && !same(read, held[id])) wrong.push({ id, read, held: held[id] });
}
return { replies: settled.length, failed, wrong, held };
JS
cat >"$CASE_TMP/bound.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
const ids = ['d', 'e', 'f', '0', '1'].map((c) => c.repeat(32));
const out = [];
for (const deviceId of ids) out.push(await settle(ipc.invoke('credentials_write', { deviceId, refresh: 'rt', token: 'at' })));
return out.map((r) => (r.ok ? 'kept' : r.e));
JS
out="$("$DRIVER" --script-timeout 110 "$CASE_TMP/flood.js" 2>>"$CASE_TMP/driver.log")" || fail "flood: $out"
echo "$(json "$out" replies) replies, $(json "$out" failed) refused"
[ "$(json "$out" replies)" == 300 ] || fail "replies: $out"
[ "$(json "$out" wrong)" == "[]" ] || fail "replies that do not match the keyring: $(json "$out" wrong)"
for c in a b c; do
  id="$(printf "$c%.0s" $(seq 32))"
  held="$(json "$out" "held.$id")"
  [ "$held" != undefined ] || continue
  kept="$(secret-tool lookup device "$id")"
  if [ "$held" == null ]; then
    [ -z "$kept" ] || fail "$id: the keyring holds $kept, the replies said nothing"
  else
    node -e 'const [a, b] = process.argv.slice(1).map(JSON.parse); process.exit(a.refresh === b.refresh && a.token === b.token ? 0 : 1)' \
      "$kept" "$held" || fail "$id: the keyring holds $kept, the replies said $held"
  fi
done
items="$(secret-tool search --all xdg:schema com.brevino.player.SignIn 2>&1 | grep -c '^attribute.device = ')"
expected="$(node -e 'const h = JSON.parse(process.argv[1]).held; console.log(Object.values(h).filter((v) => v).length)' "$out")"
[ "$items" == "$expected" ] || fail "$items items in the keyring for $expected device ids"

# Clear them, then five device ids: four are kept, the fifth is refused.
for c in a b c; do secret-tool clear device "$(printf "$c%.0s" $(seq 32))"; done
out="$("$DRIVER" "$CASE_TMP/bound.js" 2>>"$CASE_TMP/driver.log")" || fail "bound: $out"
[[ "$out" == '["kept","kept","kept","kept","the keyring already holds 4 sign-ins of Brevino, at most 4 are kept"]' ]] ||
  fail "five device ids: $out"
echo "every reply matched the keyring; the fifth device id was refused"
