# A secrets service on the bus without a default collection: storing would need a
# prompt, so the player keeps the sign-in in memory, says so, and never waits.
set -uo pipefail
if [ -z "${ACCOUNT_CASE_BUS:-}" ]; then
  ACCOUNT_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$E2E_DIR/account/lib.sh"
PROFILE="$CASE_TMP/profile"
account_keyring missing
watch_prompts
account_stand_in
account_url_handler "$PROFILE"
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true || fail "no secrets service on the bus"

start=$(date +%s)
out="$(drive "$E2E_DIR/account/sign-in.js")" || fail "sign-in: $out"
[ "$(json "$out" ok)" == true ] || fail "sign-in: $out"
[[ "$(json "$out" section)" == *"it lasts only until Brevino closes."* ]] || fail "no note: $out"
(($(date +%s) - start < 60)) || fail "the sign-in waited on the keyring"
[ -z "$(secret-tool search --all xdg:schema com.brevino.player.SignIn 2>/dev/null)" ] || fail "an item was stored"
prompts="$(prompts_called)"
! grep -qx Prompt <<<"$prompts" || fail "a prompt was shown: $(tr '\n' ' ' <<<"$prompts")"
echo "signed in for this run only, without a prompt"
