// The settings panel's language select switches the whole interface: every
// visible text of the page changes at once (only the chord-style samples, the
// close cross and texts without words are the same in every language), the
// document language follows and the choice is stored.
await chooseDemo('ode-to-joy');
await until(() => $('footer.transport'));
await wait(300);
$('.topbar .icon-button').click();
await until(() => $('section.settings'));

const same = new Set(['M m 7 °', 'maj min 7 dim', 'Б М 7 Зм', 'маж мін 7 зм', '✕', 'A–B']);
function visibleTexts() {
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    const text = n.textContent.trim();
    if (!text || !el || el.closest('option, script, style, datalist')) continue;
    if (!el.getClientRects().length || getComputedStyle(el).visibility === 'hidden') continue;
    texts.push(text);
  }
  // A select shows its chosen option.
  for (const s of document.querySelectorAll('select')) if (s.getClientRects().length) texts.push(s.options[s.selectedIndex]?.text ?? '');
  return texts;
}
const wordy = (t) => /\p{L}{2,}/u.test(t) && !same.has(t);

const before = visibleTexts();
const langSelect = [...document.querySelectorAll('section.settings select')].find((s) => [...s.options].some((o) => o.value === 'pt-BR'));
langSelect.value = 'uk';
langSelect.dispatchEvent(new Event('change', { bubbles: true }));
await wait(400);
const after = visibleTexts();
const unchanged = after.filter((t) => wordy(t) && before.includes(t));
const r = {
  counts: [before.length, after.length],
  unchanged,
  lang: document.documentElement.lang,
  stored: localStorage.getItem('brevino.lang'),
  heading: $('section.settings h2').textContent,
};
const ok = r.counts[0] === r.counts[1] && r.counts[0] > 40 && unchanged.length === 0 && r.lang === 'uk' && r.stored === 'uk' && r.heading !== 'Settings';
return ok || r;
