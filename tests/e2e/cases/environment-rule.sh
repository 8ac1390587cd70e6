# WEBKIT_DISABLE_DMABUF_RENDERER: unset -> "1"; JSC_useGenerationalGC: unset -> "0"; a set
# value, even empty, is kept. GST_PLUGIN_FEATURE_RANK gets x264enc:NONE before what it holds
# (openh264enc makes the takes), unless it ranks an H.264 encoder itself or there is no
# openh264. The product's own process sets them; its web view processes inherit them, so their environment shows them.
set -uo pipefail
check() {  # $1: variable, $2: label, $3: expected value, rest: env arguments
  local name="$1" label="$2" want="$3"
  shift 3
  mkdir -p "$CASE_TMP/$label"
  env "$@" HOME="$CASE_TMP/$label" XDG_DATA_HOME="$CASE_TMP/$label/data" XDG_CACHE_HOME="$CASE_TMP/$label/cache" \
    "$APP" >/dev/null 2>&1 &
  local pid=$! got="<none>" child=""
  for _ in $(seq 1 200); do
    for child in $(pgrep -P "$pid" 2>/dev/null); do
      if line=$(tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep "^$name="); then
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
  echo "$name $label: got [$got], want [$want]"
  [ "$got" == "$want" ]
}
status=0
while read -r name label want assignment; do
  [ "$want" == '""' ] && want=""
  # shellcheck disable=SC2086 # "-u NAME" is two words
  check "$name" "$label" "$want" $assignment || status=1
done <<'ROWS'
WEBKIT_DISABLE_DMABUF_RENDERER unset 1 -u WEBKIT_DISABLE_DMABUF_RENDERER
WEBKIT_DISABLE_DMABUF_RENDERER zero 0 WEBKIT_DISABLE_DMABUF_RENDERER=0
WEBKIT_DISABLE_DMABUF_RENDERER empty "" WEBKIT_DISABLE_DMABUF_RENDERER=
JSC_useGenerationalGC unset 0 -u JSC_useGenerationalGC
JSC_useGenerationalGC one 1 JSC_useGenerationalGC=1
JSC_useGenerationalGC empty "" JSC_useGenerationalGC=
GST_PLUGIN_FEATURE_RANK unset x264enc:NONE -u GST_PLUGIN_FEATURE_RANK
GST_PLUGIN_FEATURE_RANK other x264enc:NONE,vp8enc:MAX GST_PLUGIN_FEATURE_RANK=vp8enc:MAX
GST_PLUGIN_FEATURE_RANK own x264enc:PRIMARY GST_PLUGIN_FEATURE_RANK=x264enc:PRIMARY
GST_PLUGIN_FEATURE_RANK no-openh264 <unset> -u GST_PLUGIN_FEATURE_RANK GST_PLUGIN_SYSTEM_PATH_1_0=/nonexistent
ROWS
exit $status
