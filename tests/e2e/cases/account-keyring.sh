# Sign-in with a headless keyring on a private session bus, against the service's
# stand-in: the sign-in page reaches the profile's browser, the library searches,
# pages and opens a piece; a restart is still signed in; the tokens are in the
# keyring and nowhere in the profile; signing out removes the keyring item.
set -uo pipefail
if [ -z "${ACCOUNT_CASE_BUS:-}" ]; then
  ACCOUNT_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$E2E_DIR/account/lib.sh"
PROFILE="$CASE_TMP/profile"
account_keyring
watch_prompts
account_stand_in
account_url_handler "$PROFILE"

out="$(drive "$E2E_DIR/account/sign-in.js")" || fail "sign-in: $out"
[ "$(json "$out" ok)" == true ] || fail "sign-in: $out"
code="$(json "$out" code)"
for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.1; done
[ "$(cat "$OPENED" 2>/dev/null)" == "$ORIGIN/verify?code=$code" ] || fail "the browser was handed: $(cat "$OPENED" 2>/dev/null)"

# What the real window sends: plain-text JSON from the app's origin, no cookies, and
# exactly these fields per endpoint.
control requests | node -e '
  const want = {
    "/api/app/device/start": "device_id,name,platform", "/api/app/device/poll": "device_code",
    "/api/app/refresh": "device_id,refresh_token", "/api/app/logout": "refresh_token",
    "/api/app/library/status": "token", "/api/app/library/list": "page,q,token", "/api/app/library/file": "id,token",
  };
  let s = ""; process.stdin.on("data", (d) => (s += d)).on("end", () => {
    const odd = JSON.parse(s).filter((r) => r.contentType !== "text/plain;charset=UTF-8" || r.cookie !== null ||
      r.origin !== "brevino://localhost" || Object.keys(r.body).sort().join() !== want[r.path]);
    if (odd.length) { console.log(JSON.stringify(odd)); process.exit(1); }
  });' || fail "requests not as the service expects them"

out="$(drive "$E2E_DIR/account/signed-in.js")" || fail "restart: $out"
[ "$(json "$out" chip)" == true ] && [ "$(json "$out" signedIn)" == true ] || fail "restart: $out"
device="$(json "$(json "$out" stored)" deviceId)"
[ "$(json "$(json "$out" stored)" email)" == player@example.org ] || fail "stored: $out"

mapfile -t tokens < <(issued_tokens)
((${#tokens[@]} >= 2)) || fail "the stand-in handed out: ${tokens[*]}"
for token in "${tokens[@]}"; do
  if where="$(written_in "$token" "$PROFILE" "$CASE_TMP/driver.log")"; then fail "a token is written in the profile: $where"; fi
done
check_search "$PROFILE"
kept="$(secret-tool lookup device "$device")"
[ -n "$kept" ] || fail "no keyring item for $device"
found=0
for token in "${tokens[@]}"; do [[ "$kept" == *"$token"* ]] && found=$((found + 1)); done
((found == 2)) || fail "the keyring item holds $found of the tokens"

out="$(drive "$E2E_DIR/account/sign-out.js")" || fail "sign-out: $out"
[ "$(json "$out" signedOut)" == true ] && [ "$(json "$out" chipGone)" == true ] || fail "sign-out: $out"
[ -z "$(secret-tool lookup device "$device")" ] || fail "the keyring item is still there"
[ -z "$(prompts_called)" ] || fail "a prompt was made: $(prompts_called | tr '\n' ' ')"
echo "signed in, restarted, signed out; keyring item $device removed"
