# Sourced by the account cases: the service's stand-in, a recording URL handler in the
# isolated profile, and a private session bus with an unlocked keyring.
#   account_stand_in            starts the stand-in; sets ORIGIN, stops it at exit
#   account_url_handler PROFILE the profile's default browser writes each address to $OPENED
#   account_keyring             an unlocked headless keyring on the current session bus
#   account_keyring missing     the secrets service on the bus, but no default collection
#   lock_keyring                locks the default collection, as a screen lock does (no prompt)
#   watch_prompts               from now on, records each call made to a prompt object on the bus
#   prompts_called              the members called on prompt objects since, one a line
#                               (Prompt shows one to the user, Dismiss drops it unshown)
#   control NAME [JSON]         a control request to the stand-in
#   written_in TEXT PATH...     the files under PATHs that hold TEXT as UTF-8 or UTF-16; fails when none
#   check_search PROFILE        a text the page puts in local storage is found there, so the
#                               searches above read the profile the way the web view writes it
#   fail WHY                    ends the case with WHY
#   json TEXT PATH              the field at PATH (a.b) of the JSON TEXT
account_dir="$E2E_DIR/account"
root_dir="$(cd "$E2E_DIR/../.." && pwd)"
OPENED="$CASE_TMP/opened.txt"

account_stand_in() {
  local demo="$root_dir/web/assets/demo"
  # Twelve pieces, five to a page; the demos are real packages the player can open.
  node -e '
    const [demo] = process.argv.slice(1);
    const items = [
      { id: 101, title: "Ode to Joy", composer: "L. van Beethoven", arranger: "Brevino", instruments: "Button accordion", file: demo + "/ode-to-joy.brevpack" },
      { id: 102, title: "Piano study", arranger: "Brevino", file: demo + "/piano-accordion-demo.brevpack" },
      { id: 103, title: "Button study", composer: "Brevino", file: demo + "/button-accordion-demo.brevpack" },
    ];
    for (let i = 4; i <= 12; i++) items.push({ id: 100 + i, title: "Waltz " + i, composer: "Trad.", file: demo + "/button-accordion-demo.brevpack" });
    console.log(JSON.stringify(items));' "$demo" >"$CASE_TMP/catalog.json"
  node "$account_dir/stand-in.mjs" --origin-file "$CASE_TMP/origin" --catalog "$CASE_TMP/catalog.json" --page-size 5 &
  stand_in_pid=$!
  trap 'kill "$stand_in_pid" 2>/dev/null; wait "$stand_in_pid" 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$CASE_TMP/origin" ] && break; sleep 0.05; done
  ORIGIN="$(cat "$CASE_TMP/origin")"
  [ -n "$ORIGIN" ] || { echo "the stand-in did not start"; exit 1; }
}

control() {
  curl -sf -X POST --data "${2:-{\}}" "$ORIGIN/control/$1"
}

account_url_handler() {
  local profile=$1
  mkdir -p "$profile/data/applications" "$profile/config"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$OPENED" >"$CASE_TMP/record-url"
  chmod +x "$CASE_TMP/record-url"
  printf '[Desktop Entry]\nType=Application\nName=Recording browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n' \
    "$CASE_TMP/record-url" >"$profile/data/applications/account-test-browser.desktop"
  printf '[Default Applications]\nx-scheme-handler/http=account-test-browser.desktop\nx-scheme-handler/https=account-test-browser.desktop\n' \
    >"$profile/config/mimeapps.list"
}

account_keyring() {
  local home="$CASE_TMP/keyring-home"
  mkdir -p "$home/data" "$home/runtime"
  chmod 700 "$home/runtime"
  if [ "${1:-}" == missing ]; then
    # A fresh home without --unlock: no login collection, so a store would have to ask for one.
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
      gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
  else
    printf %s PASS | HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
      gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  fi
  # The daemon returns before it owns its name on the bus; a call made before then would
  # have the bus start a second, locked daemon, or find none.
  gdbus wait --session --timeout 60 org.freedesktop.secrets || fail "the keyring daemon never took its name on the bus"
}

lock_keyring() {
  local collection
  collection="$(gdbus call --session --timeout 10 --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.ReadAlias default | grep -o "'/[^']*'" | tr -d "'")"
  [ -n "$collection" ] && [ "$collection" != / ] || fail "no default collection"
  gdbus call --session --timeout 10 --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "['$collection']" >/dev/null || fail "the case cannot lock the collection"
}

watch_prompts() {
  dbus-monitor --session "type='method_call',interface='org.freedesktop.Secret.Prompt'" >"$CASE_TMP/prompts.log" 2>&1 &
  prompt_marker || fail "the prompt monitor never started"
}

# Sends a call the monitor records until it shows: the monitor has then seen the calls
# made before it.
prompt_marker() {
  local marker="Marker$RANDOM"
  for _ in $(seq 100); do
    gdbus call --session --timeout 5 --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method "org.freedesktop.Secret.Prompt.$marker" >/dev/null 2>&1
    grep -q "member=$marker" "$CASE_TMP/prompts.log" && return 0
    sleep 0.05
  done
  return 1
}

prompts_called() {
  prompt_marker || fail "the prompt monitor stopped"
  grep '^method call' "$CASE_TMP/prompts.log" | grep -o 'member=[A-Za-z0-9]*' | cut -d= -f2 | grep -v '^Marker'
}

written_in() {
  node "$account_dir/find-text.mjs" "$@"
}

check_search() {
  local marker="search-marker-$RANDOM$RANDOM"
  printf 'localStorage.setItem("brevino.e2e-probe", "%s"); return true;\n' "$marker" >"$CASE_TMP/probe.js"
  "$DRIVER" --profile "$1" "$CASE_TMP/probe.js" >/dev/null 2>>"$CASE_TMP/driver.log" || fail "the probe run failed"
  written_in "$marker" "$1" >/dev/null || fail "the search does not find what the page stores in local storage"
}

fail() {
  echo "FAIL: $*"
  exit 1
}

json() {
  node -e 'let x = JSON.parse(process.argv[1]); for (const k of process.argv[2].split(".")) x = x?.[k];
    console.log(typeof x === "object" ? JSON.stringify(x) : String(x))' "$1" "$2"
}

# The driver on the case's profile, pointed at the stand-in, with the account page helpers.
drive() {
  "$DRIVER" --profile "$PROFILE" --account-origin "$ORIGIN" --init-script "$E2E_DIR/lib/page.js" \
    --init-script "$account_dir/page.js" "$@" 2>>"$CASE_TMP/driver.log"
}

# Every token the stand-in handed out, one a line.
issued_tokens() {
  control tokens | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).join("\n")))'
}
