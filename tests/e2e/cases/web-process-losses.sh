# Web processes lost again and again (each new one killed as soon as it starts): the
# program does not loop; after the bound it shows an error dialog with a clear text,
# and once the dialog is closed it ends with status 101.
set -uo pipefail
"$APP" >"$CASE_TMP/out" 2>"$CASE_TMP/err" &
pid=$!
web_process() {
  for c in $(pgrep -P "$pid" 2>/dev/null); do
    [ "$(cat "/proc/$c/comm" 2>/dev/null)" == "WebKitWebProces" ] && echo "$c"
  done
  return 0
}
# Seconds a process has run. A web process killed while it is still being launched,
# before it has told its id, makes WebKit's launcher abort the whole program (a fault of
# its own); one lost while it runs, as the out-of-memory killer finds it, is the case here.
age() {
  local start
  start="$(awk '{print $22}' "/proc/$1/stat" 2>/dev/null)" || return 1
  echo $(( $(awk '{print int($1)}' /proc/uptime) - start / $(getconf CLK_TCK) ))
}
killed=""
for _ in $(seq 1 1200); do
  kill -0 "$pid" 2>/dev/null || break
  dialog="$(xdotool search --onlyvisible --name '^Brevino has stopped working$' 2>/dev/null | head -n 1)"
  [ -n "$dialog" ] && break
  for w in $(web_process); do
    case " $killed " in *" $w "*) continue ;; esac
    [ "$(age "$w" || echo 0)" -ge 2 ] && kill -9 "$w" && killed="$killed $w"
  done
  sleep 0.1
done
echo "killed:$killed; dialog: ${dialog:-none}"
grep 'brevino:' "$CASE_TMP/err"
[ -n "$dialog" ] || { kill "$pid"; wait "$pid"; exit 1; }
# The dialog's text, as the toolkit shows it to assistive technology is not reachable
# here; its title and the log line say what happened. Escape closes it as its button does.
xdotool windowfocus --sync "$dialog" key Escape
status=0
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || status=$?
echo "exit status $status"
[ "$(echo "$killed" | wc -w)" -eq 4 ] && [ "$status" -eq 101 ] && grep -q 'giving up' "$CASE_TMP/err"
