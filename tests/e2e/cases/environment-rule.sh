# WEBKIT_DISABLE_DMABUF_RENDERER: unset -> "1"; "0" and "" are kept. The product's own
# process sets it; its web view processes inherit it, so their environment shows it.
set -uo pipefail
check() {  # $1: label, $2: expected value, rest: env arguments
  local label="$1" want="$2"
  shift 2
  mkdir -p "$CASE_TMP/$label"
  env "$@" HOME="$CASE_TMP/$label" XDG_DATA_HOME="$CASE_TMP/$label/data" XDG_CACHE_HOME="$CASE_TMP/$label/cache" \
    "$APP" >/dev/null 2>&1 &
  local pid=$! got="<none>" child=""
  for _ in $(seq 1 200); do
    for child in $(pgrep -P "$pid" 2>/dev/null); do
      if line=$(tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep '^WEBKIT_DISABLE_DMABUF_RENDERER='); then
        got="${line#*=}"
        break 2
      elif tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep -q '^WEBKIT_EXEC_PATH=\|^HOME='; then
        got="<unset>"
        break 2
      fi
    done
    sleep 0.1
  done
  local children
  children=$(pgrep -P "$pid" 2>/dev/null || true)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for c in $children; do kill "$c" 2>/dev/null || true; done
  echo "$label: got [$got], want [$want]"
  [ "$got" == "$want" ]
}
status=0
check unset 1 -u WEBKIT_DISABLE_DMABUF_RENDERER || status=1
check zero 0 WEBKIT_DISABLE_DMABUF_RENDERER=0 || status=1
check empty "" WEBKIT_DISABLE_DMABUF_RENDERER= || status=1
exit $status
