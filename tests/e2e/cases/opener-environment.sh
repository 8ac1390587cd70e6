# What the program sets in its own environment for its web view (WEBKIT_DISABLE_DMABUF_RENDERER,
# JSC_useGenerationalGC, GST_PLUGIN_FEATURE_RANK) stays its web view's: a web address opened
# through the opener reaches the desktop's handler (here a recording one, the isolated
# profile's https default) with the environment the user started the program with: the
# variables unset where the user had them unset, the user's values where the user had set them.
set -uo pipefail
names=(WEBKIT_DISABLE_DMABUF_RENDERER JSC_useGenerationalGC GST_PLUGIN_FEATURE_RANK)

# The three variables of a NUL-separated environment, one "NAME=VALUE" or "NAME <unset>" a line.
three() {
  local name line
  for name in "${names[@]}"; do
    if line=$(tr '\0' '\n' <"$1" | grep "^$name="); then echo "$line"; else echo "$name <unset>"; fi
  done
}

check() {  # $1: label, $2: what the handler must get, $3: what the web view must get, rest: env arguments
  local label="$1" want_handler="$2" want_view="$3"
  shift 3
  local profile="$CASE_TMP/$label"
  local record="$CASE_TMP/$label.environ"
  mkdir -p "$profile/data/applications" "$profile/config"
  # The handler's process environment as it was started, whole.
  cat >"$CASE_TMP/$label-handler" <<SH
#!/bin/sh
cat /proc/\$\$/environ >"$record.part" && mv "$record.part" "$record"
SH
  chmod +x "$CASE_TMP/$label-handler"
  cat >"$profile/data/applications/brevino-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recording browser
Exec=$CASE_TMP/$label-handler %u
MimeType=x-scheme-handler/https;
NoDisplay=true
DESKTOP
  printf '[Default Applications]\nx-scheme-handler/https=brevino-test-browser.desktop\n' >"$profile/config/mimeapps.list"
  cat >"$CASE_TMP/open.js" <<'JS'
try {
  return (await window.__BREVINO_IPC__.invoke('plugin:opener|open_url', { url: 'https://brevino.example/sign-in' })) === null;
} catch (e) {
  return { error: String(e) };
}
JS
  env "$@" "$DRIVER" --profile "$profile" --keep-open "$CASE_TMP/open.js" >"$CASE_TMP/$label.out" 2>"$CASE_TMP/$label.err" &
  local pid=$! view="" c
  for _ in $(seq 1 600); do
    [ -s "$record" ] && [ -s "$CASE_TMP/$label.out" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  for c in $(pgrep -P "$pid" 2>/dev/null); do
    if [ "$(cat "/proc/$c/comm" 2>/dev/null)" == "WebKitWebProces" ] && [ -z "$view" ]; then
      cp "/proc/$c/environ" "$CASE_TMP/$label.view" 2>/dev/null && view="$c"
    fi
  done
  local children
  children=$(pgrep -P "$pid" 2>/dev/null || true)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for c in $children; do kill "$c" 2>/dev/null || true; done
  echo "$label: driver said $(cat "$CASE_TMP/$label.out")"
  [ "$(cat "$CASE_TMP/$label.out")" == true ] || { tail -n 5 "$CASE_TMP/$label.err"; return 1; }
  [ -s "$record" ] || { echo "$label: the handler did not run"; return 1; }
  [ -n "$view" ] || { echo "$label: no web process"; return 1; }
  local got_handler got_view
  got_handler="$(three "$record")"
  got_view="$(three "$CASE_TMP/$label.view")"
  echo "$label handler:"; echo "$got_handler"
  echo "$label web view:"; echo "$got_view"
  [ "$got_handler" == "$(printf '%b' "$want_handler")" ] && [ "$got_view" == "$(printf '%b' "$want_view")" ]
}

status=0
check unset \
  'WEBKIT_DISABLE_DMABUF_RENDERER <unset>\nJSC_useGenerationalGC <unset>\nGST_PLUGIN_FEATURE_RANK <unset>' \
  'WEBKIT_DISABLE_DMABUF_RENDERER=1\nJSC_useGenerationalGC=0\nGST_PLUGIN_FEATURE_RANK=x264enc:NONE' \
  -u WEBKIT_DISABLE_DMABUF_RENDERER -u JSC_useGenerationalGC -u GST_PLUGIN_FEATURE_RANK || status=1
# A rank list the program put its rule before, a value it left alone, one it set.
check users \
  'WEBKIT_DISABLE_DMABUF_RENDERER <unset>\nJSC_useGenerationalGC=1\nGST_PLUGIN_FEATURE_RANK=vp8enc:MAX' \
  'WEBKIT_DISABLE_DMABUF_RENDERER=1\nJSC_useGenerationalGC=1\nGST_PLUGIN_FEATURE_RANK=x264enc:NONE,vp8enc:MAX' \
  -u WEBKIT_DISABLE_DMABUF_RENDERER JSC_useGenerationalGC=1 GST_PLUGIN_FEATURE_RANK=vp8enc:MAX || status=1
exit $status
