# On the desktop the page never drives the ads bridge: over a whole run (a demo opened and
# played in full screen, the settings and the Open dialog opened) no command the page sends
# begins with "plugin:placard|", the ads web API module is never requested, and the root
# never carries "ad-space" or "ad-web". The module itself is among the embedded assets: the
# control at the end fetches it, so the request log is shown to see such a load.
set -euo pipefail
dist="$E2E_DIR/../../dist/assets"
mapfile -t chunks < <(grep -l 'AdMobError' "$dist"/*.js)
[ "${#chunks[@]}" -eq 1 ] || { echo "expected one ads module in $dist, found ${#chunks[@]}"; exit 1; }
ads="$(basename "${chunks[0]}")"
grep -q "$ads" "$dist"/../index.html && { echo "the page loads $ads itself"; exit 1; }

cat >"$CASE_TMP/watch.js" <<'JS'
// Full screen play without a long wait; and a note of every moment an ad class shows.
if (!localStorage.getItem('brevino.settings'))
  localStorage.setItem('brevino.settings', JSON.stringify({ immersive: true, immersiveDelay: 2 }));
Object.defineProperty(window, '__adMarks', { value: [] });
new MutationObserver(() => {
  const marked = document.querySelector('.ad-space, .ad-web, .web-banner');
  if (marked) window.__adMarks.push(marked.className);
}).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
JS

cat >"$CASE_TMP/run.js" <<JS
const steps = {};
await chooseDemo('ode-to-joy');
steps.opened = await until(() => \$('h1').textContent === 'Ode to Joy' && \$('footer.transport'));
await wait(300);
\$('[data-action="play"]').click();
steps.immersed = await until(() => \$('.app').classList.contains('immersed'), 20000);
steps.pause = await until(() => \$('.immersed-pause'), 20000);
await wait(1500);
\$('.immersed-pause')?.click();
steps.back = await until(() => !\$('.app').classList.contains('immersed'), 20000);
\$('.actions > button.icon-button').click();
steps.settings = await until(() => \$('section.settings'));
\$('.settings-head button.icon-button').click();
steps.settingsClosed = await until(() => !\$('section.settings'));
\$('.chips button.chip:not(.demo)').click();
steps.openDialog = await until(() => \$('.open-dialog'));
\$('.open-close').click();
steps.openClosed = await until(() => !\$('.open-dialog'));
await wait(300);

const commands = window.__ipcLog.map((e) => e.cmd);
const placard = commands.filter((c) => c.startsWith('plugin:placard|'));
const fullscreen = commands.filter((c) => c === 'plugin:window|set_fullscreen').length;
const rootClass = \$('.app').className;
const marks = window.__adMarks.slice();
// The control: a marker request, then the ads module fetched on purpose.
await fetch('./end-of-run').catch(() => null);
const control = await (await fetch('./assets/$ads')).text();
const ok = Object.values(steps).every(Boolean) && placard.length === 0 && fullscreen >= 3 && marks.length === 0 &&
  !/\\bad-(space|web)\\b/.test(rootClass) && control.includes('AdMobError');
return ok || { steps, placard, fullscreen, rootClass, marks, commands };
JS

out="$("$DRIVER" --requests --init-script "$E2E_DIR/lib/page.js" --init-script "$E2E_DIR/lib/ipc-recorder.js" \
  --init-script "$CASE_TMP/watch.js" "$CASE_TMP/run.js" 2>"$CASE_TMP/driver.log")" || {
  echo "driver failed: $out"
  tail -5 "$CASE_TMP/driver.log"
  exit 1
}
[ "$(head -n 1 <<<"$out")" = "true" ] || { echo "page: $(head -n 1 <<<"$out")"; exit 1; }
requests="$(sed -n 's/^{"request":"\(.*\)"}$/\1/p' <<<"$out")"
before="$(sed '/\/end-of-run$/,$d' <<<"$requests")"
after="$(sed -n '/\/end-of-run$/,$p' <<<"$requests")"
grep -q '/demo/ode-to-joy.brevpack$' <<<"$before" || { echo "the run's loads were not seen: $before"; exit 1; }
if grep -q "/assets/$ads\$" <<<"$before"; then echo "the ads module was requested during the run"; exit 1; fi
grep -q "/assets/$ads\$" <<<"$after" || { echo "the control load of $ads was not seen: $after"; exit 1; }
echo "ok: $(wc -l <<<"$before") loads, none of $ads"
