# Before a page paints, the window shows the web view's background #121110, not white:
# the view is sent to an empty document (nothing painted by any page) and the window's
# pixels are read from the screen.
set -euo pipefail
cat >"$CASE_TMP/blank.js" <<'JS'
setTimeout(() => { location.href = 'about:blank'; }, 10);
return true;
JS
cat >"$CASE_TMP/settle.js" <<'JS'
for (let i = 0; i < 200 && (location.href !== 'about:blank' || document.readyState !== 'complete'); i++)
  await new Promise((r) => setTimeout(r, 25));
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
await new Promise((r) => setTimeout(r, 200));
return location.href === 'about:blank';
JS
for attempt in 1 2; do
  out="$("$DRIVER" --probe 10,10 --probe 640,400 --probe 1270,790 "$CASE_TMP/blank.js" "$CASE_TMP/settle.js")" || true
  echo "$out"
  [ "$(echo "$out" | grep -c '"pixel":"#121110"')" -eq 3 ] && exit 0
done
exit 1
