# A web process killed under the running program (kill -9 on its process id): the
# shell loads the page again in the same window, which comes back with the settings
# it had (the language chosen before, kept in local storage) and a fresh document.
set -euo pipefail
cat >"$CASE_TMP/set.js" <<'JS'
await until(() => $('select.chip.demo'), 30_000);
$('.topbar .icon-button').click();
await until(() => $('section.settings'));
const lang = [...document.querySelectorAll('section.settings select')].find((s) => [...s.options].some((o) => o.value === 'pt-BR'));
lang.value = 'uk';
lang.dispatchEvent(new Event('change', { bubbles: true }));
await until(() => document.documentElement.lang === 'uk');
window.__beforeLoss = true;
return { lang: document.documentElement.lang, stored: localStorage.getItem('brevino.lang') };
JS
# Held until its web process is killed under it; its promise is kept reachable, as one
# that nothing refers to is collected and ends the script at once.
echo 'await new Promise((resolve) => { window.__hold = resolve; });' >"$CASE_TMP/hold.js"
# Run until one finds the new document whole; one that began in the document being
# replaced fails, and the next one tries again.
cat >"$CASE_TMP/back.js" <<'JS'
await until(() => document.readyState === 'complete' && $('select.chip.demo'), 60_000);
return { back: !!$('select.chip.demo'), fresh: !window.__beforeLoss, lang: document.documentElement.lang, title: document.title };
JS
"$DRIVER" --init-script "$E2E_DIR/lib/page.js" --script-timeout 100 \
  "$CASE_TMP/set.js" "$CASE_TMP/hold.js" "$CASE_TMP/back.js" "$CASE_TMP/back.js" "$CASE_TMP/back.js" \
  >"$CASE_TMP/out" 2>"$CASE_TMP/err" &
pid=$!
web_process() {  # the driver's web process, by its name as the kernel shows it
  for c in $(pgrep -P "$pid" 2>/dev/null); do
    [ "$(cat "/proc/$c/comm" 2>/dev/null)" == "WebKitWebProces" ] && echo "$c"
  done
  return 0
}
# Every window the driver shows, sampled all along: the same one before and after.
seen="$CASE_TMP/windows"
: >"$seen"
(while kill -0 "$pid" 2>/dev/null; do xdotool search --onlyvisible --pid "$pid" >>"$seen" 2>/dev/null || true; sleep 0.2; done) &
for _ in $(seq 1 600); do [ -s "$CASE_TMP/out" ] && break; sleep 0.2; done
before="$(web_process)"
[ -n "$before" ] || { echo "no web process"; kill "$pid"; exit 1; }
kill -9 $before
# The page must come back and the scripts after the loss end; a driver still waiting for the
# page well past what a loaded machine needs has lost it for good (the runner's own limit
# would only stop the case without saying why).
deadline=$((SECONDS + 150))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the page did not come back within 150 s of the loss of web process $before"
  for c in $(pgrep -P "$pid" 2>/dev/null); do kill "$c" 2>/dev/null || true; done
  kill "$pid" 2>/dev/null || true
  wait || true
  cat "$CASE_TMP/out"; tail -n 5 "$CASE_TMP/err"
  exit 1
fi
status=0
wait "$pid" || status=$?
wait
cat "$CASE_TMP/out"
grep 'loading the page again' "$CASE_TMP/err" || { tail -n 5 "$CASE_TMP/err"; exit 1; }
windows="$(sort -u "$seen" | tr '\n' ' ')"
echo "driver status $status; web process $before; windows seen: $windows"
[ "$(sort -u "$seen" | wc -l)" -eq 1 ]
# The settings chosen before, the held script gone with its process, the page back in a fresh document.
node -e '
const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const [set, held, ...tries] = lines;
const back = tries[tries.length - 1];
const ok = set.lang === "uk" && set.stored === "uk" && "error" in held && back.back && back.fresh && back.lang === "uk";
process.exit(ok ? 0 : 1);
' "$CASE_TMP/out"
