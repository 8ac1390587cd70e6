# A real click on "Choose a file…" opens the native file chooser with the file input's
# accept list as its filter, "*.brevpack", and "All files" beside it.
set -uo pipefail
cat >"$CASE_TMP/choose.js" <<'JS'
const click = window.webkit.messageHandlers.brevinoDriverClick;
const press = (element) => {
  const r = element.getBoundingClientRect();
  click.postMessage([r.left + r.width / 2, r.top + r.height / 2]);
};
const windows = () => window.webkit.messageHandlers.brevinoDriverWindows.postMessage(null);
const byText = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(text));
await until(() => byText('Open file…'), 20000);
press(byText('Open file…'));
await until(() => $('.open-choose'), 20000);
press($('.open-choose'));
// The main window and the chooser.
if (!(await until(async () => (await windows()).length >= 2, 30000))) return "no chooser opened";
return $('input[type="file"]').accept;
JS
out="$("$DRIVER" --init-script "$E2E_DIR/lib/page.js" --clicks --windows "$CASE_TMP/choose.js" 2>"$CASE_TMP/driver.log")"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] || exit 1
grep -qx '".brevpack"' <<<"$out" && grep -qx '{"chooser":"Select a file","filters":\["\*.brevpack","All files"\]}' <<<"$out"
