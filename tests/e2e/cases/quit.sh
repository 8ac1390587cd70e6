# `quit` ends the application with exit status 0 (the script never finishes by itself);
# "Quit" and "quit " are answered "Command <name> not found" and nothing exits.
set -uo pipefail
cat >"$CASE_TMP/wrong.js" <<'JS'
const out = [];
for (const name of ['Quit', 'quit ']) {
  try { await window.__BREVINO_IPC__.invoke(name, {}); out.push('resolved'); } catch (e) { out.push(e); }
}
return out;
JS
cat >"$CASE_TMP/quit.js" <<'JS'
window.__BREVINO_IPC__.invoke('quit', { extra: 1 });
await new Promise(() => {});
JS
out="$("$DRIVER" "$CASE_TMP/wrong.js")"; rc=$?
echo "wrong names: $out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$out" == '["Command Quit not found","Command quit  not found"]' ] || exit 1
"$DRIVER" --script-timeout 20 "$CASE_TMP/quit.js"; rc=$?
echo "quit: exit $rc"
[ "$rc" -eq 0 ]
