# The window follows the desktop's light or dark setting: with a stand-in of the desktop
# portal on a private session bus answering color-scheme 1 (dark), the window's GTK
# setting becomes dark; when the portal changes it to 2 (light) the window follows. A
# configured theme wins over the portal, which is then not asked. Without a session bus
# GTK's default stays, and nothing is said about it.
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

# 3. No session bus at all: GTK's default (light here), and no word about it.
out="$(env -u DBUS_SESSION_BUS_ADDRESS "$DRIVER" --init-script "$E2E_DIR/lib/page.js" "$CASE_TMP/light.js" 2>"$CASE_TMP/nobus.log")"
echo "no bus: $out"
[ "$out" == '"light"' ] || fail "without a bus the window is $out"
! grep -i -E 'portal|color-scheme|appearance' "$CASE_TMP/nobus.log" || fail "something was said about the theme"
exit 0
