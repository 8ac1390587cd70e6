# The ads bridge's configuration section: with initializeOnStartup it is initialised at
# start without any command; an unreadable section gives the defaults; none, no start-up.
set -u
status='return JSON.stringify(await window.__BREVINO_IPC__.invoke("plugin:placard|get_status"));'
echo "$status" >status.js
run() {  # section text (or "" for none) -> the status line
  local args=()
  if [ -n "$1" ]; then
    printf '%s' "$1" >section.json
    args=(--plugin-section placard=section.json)
  fi
  # The start-up task may still be running when the page loads: wait for it briefly.
  cat >wait.js <<'JS'
await until(async () => (await window.__BREVINO_IPC__.invoke('plugin:placard|get_status')).initialized, 20000);
return true;
JS
  "$DRIVER" --init-script "$E2E_DIR/lib/page.js" "${args[@]}" wait.js status.js 2>/dev/null | tail -n 1
}
expect() {  # section, expected status JSON
  local got
  got="$(run "$1")"
  if [ "$got" != "$2" ]; then
    echo "section: ${1:-(none)}"
    echo "expected: $2"
    echo "got:      $got"
    exit 1
  fi
}
st() {
  printf '"{\\"initialized\\":%s,\\"platform\\":\\"linux\\",\\"testing\\":%s,\\"consentStatus\\":\\"unknown\\",\\"trackingStatus\\":\\"notAvailable\\",\\"interstitialReady\\":false,\\"rewardedReady\\":false,\\"bannerVisible\\":false}"' "$1" "$2"
}
expect '{"isTesting": true, "initializeOnStartup": true}' "$(st true true)"
expect '{"appId": "ca-app-pub-1234567890123456~1234567890", "initializeOnStartup": true}' "$(st true false)"
expect '{"isTesting": true}' "$(st false true)"
expect '{"isTesting": true, "initializeOnStartup": true} trailing' "$(st false false)"
expect '{"isTesting": true, "initializeOnStartup": true, "isTesting": true}' "$(st false false)"
expect '{"initializeOnStartup": true}' "$(st false false)"
expect '' "$(st false false)"
echo ok
