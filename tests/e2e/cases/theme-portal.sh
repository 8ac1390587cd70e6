# The window follows the desktop's light or dark setting: with a stand-in of the desktop
# portal on a private session bus answering color-scheme 1 (dark), the window's GTK
# setting becomes dark; when the portal changes it to 2 (light) the window follows. A
# configured theme wins over the portal, which is then not asked. A flood of 10,000
# changes in a second leaves every command answered within a second, and the window at
# the last value. Without a session bus GTK's default stays, nothing is said about it,
# and no bus is started for the display.
set -uo pipefail
if [ -z "${THEME_CASE_BUS:-}" ]; then
  THEME_CASE_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
fail() { echo "FAIL: $*"; exit 1; }
stand_in="$(dirname "$DRIVER")/brevino-portal-stand-in"
[ -x "$stand_in" ] || fail "not built: $stand_in"

# A page script that waits (with a generous bound) for the window's theme to be $1.
becomes() {
  cat >"$CASE_TMP/$1.js" <<JS
const theme = () => window.__BREVINO_IPC__.invoke('plugin:window|theme');
await until(async () => (await theme()) === '$1', 30000, 100);
return theme();
JS
}
becomes dark
becomes light

portal() {  # VALUE: starts the stand-in, its input on fd 4, and waits until it owns the name
  rm -f "$CASE_TMP/portal.in" && mkfifo "$CASE_TMP/portal.in"
  "$stand_in" "$1" <"$CASE_TMP/portal.in" >"$CASE_TMP/portal.log" 2>&1 &
  portal_pid=$!
  exec 4>"$CASE_TMP/portal.in"
  for _ in $(seq 200); do grep -q '^ready$' "$CASE_TMP/portal.log" && return; sleep 0.1; done
  fail "the stand-in portal did not start: $(cat "$CASE_TMP/portal.log")"
}
portal_end() { exec 4>&-; wait "$portal_pid"; }

# 1. Following: dark first, then light when the portal says so.
portal 1
mkfifo "$CASE_TMP/driver.out"
"$DRIVER" --script-timeout 60 --init-script "$E2E_DIR/lib/page.js" "$CASE_TMP/dark.js" "$CASE_TMP/light.js" \
  >"$CASE_TMP/driver.out" 2>"$CASE_TMP/follow.log" &
driver_pid=$!
exec 5<"$CASE_TMP/driver.out"
read -r -t 90 first <&5
echo "portal 1: $first"
echo 2 >&4
read -r -t 90 second <&5
echo "portal 2: $second"
wait "$driver_pid"; rc=$?
exec 5<&-
portal_end
[ "$first" == '"dark"' ] || fail "with the portal at 1 the window is $first"
[ "$second" == '"light"' ] || fail "with the portal at 2 the window is $second"
[ "$rc" -eq 0 ] || fail "driver exit $rc"
grep -q '^read ReadOne ' "$CASE_TMP/portal.log" || fail "the portal was not asked: $(cat "$CASE_TMP/portal.log")"

# 2. A configured theme wins: dark while the portal says light, and the portal not asked.
portal 2
out="$("$DRIVER" --theme dark --init-script "$E2E_DIR/lib/page.js" "$CASE_TMP/dark.js" 2>"$CASE_TMP/configured.log")"
echo "configured dark, portal 2: $out"
echo 2 >&4
portal_end
[ "$out" == '"dark"' ] || fail "the configured theme lost: $out"
! grep -q '^read ' "$CASE_TMP/portal.log" || fail "the portal was asked although a theme is configured: $(cat "$CASE_TMP/portal.log")"

# 3. A flood: 10,000 changes within a second, alternating, the last one dark. Commands
# asked all the while are each answered within a second, and the window ends dark once
# the changes stop.
cat >"$CASE_TMP/flood.js" <<'JS'
const theme = () => window.__BREVINO_IPC__.invoke('plugin:window|theme');
let slowest = 0, asked = 0, darkSince = null;
// Dark for two seconds on end can only be the flood's end: during it the look flips.
for (const end = Date.now() + 90000; Date.now() < end; asked++) {
  const start = Date.now();
  const look = await theme();
  const now = Date.now();
  slowest = Math.max(slowest, now - start);
  darkSince = look === 'dark' ? darkSince ?? now : null;
  if (darkSince !== null && now - darkSince >= 2000) break;
  await wait(20);
}
return { slowestUnder1s: slowest < 1000, dark: darkSince !== null, slowest, asked };
JS
portal 2
mkfifo "$CASE_TMP/flood.out"
"$DRIVER" --script-timeout 120 --init-script "$E2E_DIR/lib/page.js" "$CASE_TMP/light.js" "$CASE_TMP/flood.js" \
  >"$CASE_TMP/flood.out" 2>"$CASE_TMP/flood.log" &
driver_pid=$!
exec 5<"$CASE_TMP/flood.out"
read -r -t 90 first <&5
echo "portal 2: $first"
echo "1 10000" >&4
read -r -t 150 flooded <&5
echo "flood: $flooded"
wait "$driver_pid"; rc=$?
exec 5<&-
portal_end
echo "stand-in: $(grep -c '^flooded 10000$' "$CASE_TMP/portal.log") flood sent"
[ "$first" == '"light"' ] || fail "with the portal at 2 the window is $first"
grep -q '"slowestUnder1s":true' <<<"$flooded" && grep -q '"dark":true' <<<"$flooded" || fail "during the flood: $flooded"
grep -q '^flooded 10000$' "$CASE_TMP/portal.log" || fail "the flood was not sent: $(tail -n 3 "$CASE_TMP/portal.log")"
[ "$rc" -eq 0 ] || fail "driver exit $rc"

# 4. No session bus at all: GTK's default (light here), and no word about it. Nor does
# following the desktop's look start a bus for the display (GIO, asked without one, runs
# dbus-launch, which here only notes who ran it): the program runs it no more often than
# with a configured theme, where the look is never asked for (the toolkit and the web
# view ask for a bus of their own).
mkdir -p "$CASE_TMP/bin"
printf '#!/bin/sh\ncat /proc/$PPID/comm >>"$LAUNCH_LOG"\nexit 1\n' >"$CASE_TMP/bin/dbus-launch"
chmod +x "$CASE_TMP/bin/dbus-launch"
nobus() {  # LOG ARGS...: the driver without a bus, dbus-launch's callers noted in LOG
  local log="$1"; shift
  : >"$log"
  env -u DBUS_SESSION_BUS_ADDRESS PATH="$CASE_TMP/bin:$PATH" LAUNCH_LOG="$log" "$DRIVER" "$@" 2>>"$CASE_TMP/nobus.log"
}
out="$(nobus "$CASE_TMP/launch-followed" --init-script "$E2E_DIR/lib/page.js" "$CASE_TMP/light.js")"
echo "no bus: $out"
nobus "$CASE_TMP/launch-configured" --theme light --init-script "$E2E_DIR/lib/page.js" "$CASE_TMP/light.js" >/dev/null
followed=$(grep -c '^brevino' "$CASE_TMP/launch-followed") configured=$(grep -c '^brevino' "$CASE_TMP/launch-configured")
echo "dbus-launch run by the program: $followed following the desktop, $configured with a configured theme"
[ "$out" == '"light"' ] || fail "without a bus the window is $out"
! grep -i -E 'portal|color-scheme|appearance' "$CASE_TMP/nobus.log" || fail "something was said about the theme"
[ "$followed" -le "$configured" ] || fail "following the desktop's look started a bus for the display"
exit 0
