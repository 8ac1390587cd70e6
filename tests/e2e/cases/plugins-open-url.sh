# open_url refuses addresses outside the opener's scope and hands web addresses to the
# desktop's default handler: here a recording handler registered through the XDG
# defaults of the isolated profile, so no browser starts. A plain click on a link with
# the target "_blank" (or with Ctrl) reaches it exactly once; links the page handles
# itself, or of other schemes, do not.
set -uo pipefail
profile="$CASE_TMP/profile"
opened="$CASE_TMP/opened.txt"
mkdir -p "$profile/data/applications" "$profile/config"
cat >"$CASE_TMP/record-url" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
SH
chmod +x "$CASE_TMP/record-url"
cat >"$profile/data/applications/brevino-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recording browser
Exec=$CASE_TMP/record-url %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
cat >"$profile/config/mimeapps.list" <<'LIST'
[Default Applications]
x-scheme-handler/http=brevino-test-browser.desktop
x-scheme-handler/https=brevino-test-browser.desktop
LIST

cat >"$CASE_TMP/open.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const attempt = async (args) => { try { return { ok: await ipc.invoke('plugin:opener|open_url', args) }; } catch (e) { return { error: String(e) }; } };
const refused = {};
for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'brevino://localhost/index.html', 'https://a b/', 'https://' + 'a'.repeat(9000) + '.example/'])
  refused[url.slice(0, 40)] = await attempt({ url });
const badArgs = [await attempt({}), await attempt({ url: 5 }), await attempt({ url: 'https://brevino.example/with', with: 'sh' })];
const opened = await attempt({ url: 'https://brevino.example/by-invoke?x=1&y=2' });

// Links: the page script opens plain "_blank" links; what the page cancels stays the page's.
const link = (href, target) => {
  const a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  a.textContent = href;
  document.body.appendChild(a);
  return a;
};
const before = location.href;
link('https://brevino.example/by-click', '_blank').click();
const handled = link('https://brevino.example/handled-by-page', '_blank');
handled.addEventListener('click', (e) => e.preventDefault());
handled.click();
link('brevino://localhost/index.html#other-scheme', '_blank').click();
const plain = link('https://brevino.example/ctrl-click');
plain.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true, button: 0 }));
link('https://brevino.example/alt-click', '_blank').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, altKey: true, button: 0 }));
await new Promise((r) => setTimeout(r, 500));

const ok = Object.values(refused).every((r) => /^Not allowed to open url/.test(r.error)) &&
  badArgs.every((r) => /^invalid args/.test(r.error)) && opened.ok === null && location.href === before;
return ok || { refused, badArgs, opened, href: location.href };
JS
res="$("$DRIVER" --profile "$profile" "$CASE_TMP/open.js")"; rc=$?
echo "driver: $res (exit $rc)"
[ "$rc" -eq 0 ] && [ "$res" == true ] || exit 1
# The handler runs as its own process; give it a moment.
for _ in $(seq 50); do [ "$(wc -l <"$opened" 2>/dev/null || echo 0)" -ge 3 ] && break; sleep 0.1; done
sleep 0.5
echo "handler received:"; cat "$opened" 2>/dev/null
[ "$(sort "$opened")" == "$(printf '%s\n' https://brevino.example/by-click 'https://brevino.example/by-invoke?x=1&y=2' https://brevino.example/ctrl-click)" ]
