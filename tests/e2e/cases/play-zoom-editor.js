// The zoom editor: with full-screen play on and no stored area, choosing the area
// stores {x 0.5, y 0.5, w 0.4} for the instrument and view at once and shows the frame
// over the instrument; dragging the handle widens it; Reset removes the stored area.
const byText = (sel, text) => [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === text);
const areas = () => JSON.parse(localStorage.getItem('brevino.settings') || '{}').zoomAreas;
await chooseDemo('button-accordion-demo');
await until(() => $('footer.transport'));
await wait(300);

$('.topbar .icon-button').click();
await until(() => $('.settings'));
const immersive = byText('.settings label.check', 'Full screen while playing').querySelector('input');
if (!immersive.checked) immersive.click();
await wait(100);
byText('.settings button', 'Choose area…').click();
// The settings are stored in an effect after the frame's render, so wait for both.
await until(() => $('.zoom-frame') && areas()?.['button-accordion-b|front']);
const r = {};
r.panelClosed = !$('.settings');
r.stored = areas()['button-accordion-b|front'];
const frame = $('.zoom-frame').getBoundingClientRect();
r.frame = { w: Math.round(frame.width), h: Math.round(frame.height) };

// Drag the handle to the right by 50 px: the frame grows on both sides.
const handle = $('.zoom-handle').getBoundingClientRect();
const at = (type, x, y, target) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true }));
const hx = handle.left + handle.width / 2;
const hy = handle.top + handle.height / 2;
at('pointerdown', hx, hy, $('.zoom-handle'));
at('pointermove', hx + 50, hy, $('.zoom-select'));
at('pointerup', hx + 50, hy, $('.zoom-select'));
await wait(200);
const wider = areas()['button-accordion-b|front'];
r.wider = wider && wider.w > 0.4 && Math.abs(wider.x - 0.5) < 1e-9;
r.frameGrew = Math.round($('.zoom-frame').getBoundingClientRect().width) > r.frame.w;

byText('.zoom-bar button', 'Reset').click();
await wait(100);
r.reset = !('button-accordion-b|front' in areas());
byText('.zoom-bar button', 'Done').click();
await wait(100);
r.done = !$('.zoom-select');

const ok = r.panelClosed && JSON.stringify(r.stored) === JSON.stringify({ x: 0.5, y: 0.5, w: 0.4 }) &&
  r.frame.w > 50 && r.frame.h > 30 && r.wider && r.frameGrew && r.reset && r.done;
return ok || r;
