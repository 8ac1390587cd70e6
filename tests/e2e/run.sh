#!/usr/bin/env bash
# Runs every end-to-end case under one Xvfb display. A case is a file in
# tests/e2e/cases/ (see README.md):
#   NAME.js            run in the page by the driver, after the shared helpers of
#                      lib/page.js; passes when the driver exits 0 and every line it
#                      prints is `true` (or, with NAME.expected beside it, when the
#                      output equals that file)
#   NAME.sh            run by bash with DRIVER, APP, E2E_DIR, CASE_TMP and a fresh HOME;
#                      passes when it exits 0
# The last line is "N passed, N failed".
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ -z "${BREVINO_E2E_INNER:-}" ]; then
  export BREVINO_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
# No case reaches the desktop's own session bus (and so its keyring); the cases that
# need a bus start a private one.
unset DBUS_SESSION_BUS_ADDRESS
# Text must draw the same on every machine: the program sees only the fonts the
# install step brings, through the runner's own font configuration.
export FONTCONFIG_FILE="$here/fonts/fonts.conf"
export DRIVER="$root/build/tests/brevino-page-driver"
export APP="$root/build/app/brevino"
export E2E_DIR="$here"
case_timeout="${BREVINO_E2E_CASE_TIMEOUT:-300}"
filter="${1:-}"

passed=0 failed=0
if [ ! -x "$DRIVER" ] || [ ! -x "$APP" ]; then
  echo "the driver or the application is not built (bash scripts/build.sh)"
  echo "0 passed, 1 failed"
  exit 1
fi

work="$(mktemp -d /tmp/brevino-e2e-run.XXXXXX)"
# shellcheck source=lib/sound-server.sh
. "$here/lib/sound-server.sh"
cleanup() {
  sound_server_stop
  rm -rf "$work"
}
trap cleanup EXIT

# A sound server of this run's own, as on a desktop: a private PulseAudio whose one
# sink is a null sink, so the web view's audio clock runs as it does with a real
# device and a case can record what the program sends (parec on the sink's monitor).
# It has its own runtime folder, takes no one's configuration and is stopped by its PID.
# Clients never start a server of their own, so a case that points PULSE_SERVER
# elsewhere really has none.
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  echo "pulseaudio and pactl are needed (bash scripts/setup.sh installs them)"
  echo "0 passed, 1 failed"
  exit 1
fi
if ! sound_server_start "$work/sound"; then
  tail -n 20 "$work/sound/server.log" 2>/dev/null
  echo "0 passed, 1 failed"
  exit 1
fi

for file in "$here"/cases/*.js "$here"/cases/*.sh; do
  [ -e "$file" ] || continue
  name="$(basename "$file")"
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  export CASE_TMP="$work/${name%.*}"
  mkdir -p "$CASE_TMP/home"
  export HOME="$CASE_TMP/home"
  start=$(date +%s.%N)
  ok=1
  if [[ "$name" == *.js ]]; then
    out="$(cd "$CASE_TMP" && timeout -k 5 "$case_timeout" "$DRIVER" --init-script "$here/lib/page.js" "$file" 2>"$CASE_TMP/stderr")"
    rc=$?
    expected="${file%.js}.expected"
    if ((rc != 0)); then
      ok=0
    elif [ -f "$expected" ]; then
      [ "$out" == "$(cat "$expected")" ] || ok=0
    else
      [ -n "$out" ] && ! grep -qvx 'true' <<<"$out" || ok=0
    fi
  else
    out="$(cd "$CASE_TMP" && timeout -k 5 "$case_timeout" bash "$file" 2>&1)"
    rc=$?
    ((rc == 0)) || ok=0
  fi
  secs=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  if ((ok)); then
    passed=$((passed + 1))
    echo "PASS $name (${secs}s)"
  else
    failed=$((failed + 1))
    echo "FAIL $name (exit $rc, ${secs}s)"
    echo "$out" | tail -n 30 | sed 's/^/    /'
    [ -f "$CASE_TMP/stderr" ] && tail -n 20 "$CASE_TMP/stderr" | sed 's/^/    stderr: /'
  fi
done

echo "$passed passed, $failed failed"
((failed == 0))
