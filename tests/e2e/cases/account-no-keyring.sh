# Without a session bus there is no keyring: the sign-in works until the player
# closes, the account section says so, and nothing of it is written anywhere.
set -uo pipefail
. "$E2E_DIR/account/lib.sh"
unset DBUS_SESSION_BUS_ADDRESS
PROFILE="$CASE_TMP/profile"
account_stand_in
account_url_handler "$PROFILE"

out="$(drive "$E2E_DIR/account/sign-in.js")" || fail "sign-in: $out"
[ "$(json "$out" ok)" == true ] || fail "sign-in: $out"
[[ "$(json "$out" section)" == *"it lasts only until Brevino closes."* ]] || fail "no note: $out"

cat >"$CASE_TMP/after.js" <<'JS'
/* global until, wait */
await window.account.openSettings();
// The signed-out view shows once the first check has answered.
await until(() => window.account.button('Sign in with the browser'), 30000);
return { signedOut: !!window.account.button('Sign in with the browser'), chip: !!window.account.button('Library'), stored: localStorage.getItem('brevino.account') };
JS
out="$(drive "$CASE_TMP/after.js")" || fail "restart: $out"
[ "$(json "$out" signedOut)" == true ] && [ "$(json "$out" chip)" == false ] || fail "restart: $out"
mapfile -t tokens < <(issued_tokens)
for token in "${tokens[@]}"; do
  if where="$(written_in "$token" "$PROFILE" "$CASE_TMP/driver.log")"; then fail "a token is written in the profile: $where"; fi
done
check_search "$PROFILE"
echo "signed in for one run only, with the note; ${#tokens[@]} tokens written nowhere"
