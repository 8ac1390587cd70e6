# The save dialog of a finished take, the real file chooser, still open when its page
# goes (reloaded, or its web process killed): the chooser closes with the page, which
# comes back in a fresh document with no chooser over it.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

cat >"$CASE_TMP/settings.js" <<'JS'
localStorage.setItem('brevino.settings', JSON.stringify({ record: true, recordFormat: 'landscape' }));
JS
cat >"$CASE_TMP/take.js" <<'JS'
const windows = () => window.webkit.messageHandlers.brevinoDriverWindows.postMessage(null);
await chooseDemo('button-accordion-demo');
await until(() => $('footer.transport'));
const play = document.querySelectorAll('.buttons .round')[2];
play.click();
if (!(await until(() => $('.rec'), 20000))) throw new Error('no recording badge');
await wait(3000);
play.click();
let choosers = [];
await until(async () => (choosers = (await windows()).filter((w) => 'chooser' in w)).length > 0, 30000);
window.__beforeLoss = true;
return { choosers };
JS
cat >"$CASE_TMP/hold-reload.js" <<'JS'
setTimeout(() => location.reload(), 100);
await new Promise((resolve) => { window.__hold = resolve; });
JS
echo 'await new Promise((resolve) => { window.__hold = resolve; });' >"$CASE_TMP/hold-kill.js"
# Run until one finds the new document whole; one begun in the document being replaced fails.
cat >"$CASE_TMP/back.js" <<'JS'
const windows = () => window.webkit.messageHandlers.brevinoDriverWindows.postMessage(null);
await until(() => document.readyState === 'complete' && $('select.chip.demo'), 60_000);
// The chooser goes with the page at once; a little while shows it does not come back.
let choosers = [];
await until(async () => (choosers = (await windows()).filter((w) => 'chooser' in w)).length === 0, 10000);
await wait(500);
choosers = (await windows()).filter((w) => 'chooser' in w);
return { fresh: !window.__beforeLoss, choosers };
JS

dialog_left_open() {  # road: reload | kill
  local road=$1 out="$CASE_TMP/out-$1" err="$CASE_TMP/err-$1"
  "$DRIVER" --script-timeout 100 --windows --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/settings.js" \
    "$CASE_TMP/take.js" "$CASE_TMP/hold-$road.js" "$CASE_TMP/back.js" "$CASE_TMP/back.js" "$CASE_TMP/back.js" \
    >"$out" 2>"$err" &
  local pid=$!
  for _ in $(seq 1 600); do [ -s "$out" ] && break; sleep 0.2; done
  if [ "$road" = kill ]; then
    local victim=""
    for c in $(pgrep -P "$pid" 2>/dev/null); do
      [ "$(cat "/proc/$c/comm" 2>/dev/null)" == "WebKitWebProces" ] && victim="$victim $c"
    done
    [ -n "$victim" ] || { kill "$pid"; fail "kill: no web process"; }
    kill -9 $victim
  fi
  wait "$pid"
  local status=$?
  cat "$out"
  [ "$road" != kill ] || grep -q 'loading the page again' "$err" || fail "kill: the page was not loaded again"
  node -e '
const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const [take, held, ...rest] = lines;
const tries = rest.filter((l) => "fresh" in l);
const shown = rest.filter((l) => !("fresh" in l) && !("error" in l));
const back = tries[tries.length - 1];
const problems = [];
if (!take.choosers || take.choosers.length !== 1) problems.push("no save dialog over the take: " + JSON.stringify(take));
if (!("error" in held)) problems.push("the held script outlived its document");
if (!back || !back.fresh) problems.push("the page did not come back in a fresh document");
if (back && back.choosers.length) problems.push("a chooser is still open over the new page: " + JSON.stringify(back.choosers));
if (shown.some((w) => "chooser" in w)) problems.push("a chooser was still shown at the end");
if (!shown.some((w) => "window" in w)) problems.push("no window at the end");
if (problems.length) { console.log(problems.join("\n")); process.exit(1); }
' "$out" || fail "$road: $(tail -n 3 "$err")"
  echo "$road: driver status $status"
}

dialog_left_open reload
dialog_left_open kill
