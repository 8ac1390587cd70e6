# Before a page paints, the window shows the web view's background #121110, not white:
# the view is sent to an empty document (nothing painted by any page) and the window's
# pixels are read from the screen.
set -euo pipefail
cat >"$CASE_TMP/blank.js" <<'JS'
setTimeout(() => { location.href = 'about:blank'; }, 10);
return true;
JS
out="$("$DRIVER" --probe 10,10 --probe 640,400 --probe 1270,790 "$CASE_TMP/blank.js")"
echo "$out"
[ "$(echo "$out" | grep -c '"pixel":"#121110"')" -eq 3 ]
