// Escape closes what it should and nothing else: the loop dialog (with its
// half-made loop) while the settings panel stays open, the Open dialog; the
// panel itself has no Escape. The shortcuts stand aside while the Open dialog
// is open and while the focus is in one of the panel's fields.
await chooseDemo('button-accordion-demo');
await until(() => $('footer.transport'));
await wait(300);
const r = {};
$('.topbar .icon-button').click();
await wait(150);
press('KeyL', 'l');
await wait(100);
press('KeyL', 'l');
await wait(100);
r.before = [!!$('.loop-dialog'), $('.practice .toggle').textContent];
r.escapePrevented = press('Escape', 'Escape');
await wait(150);
r.afterLoop = [!!$('.loop-dialog'), $('.practice .toggle').textContent, !!$('section.settings')];
press('Escape', 'Escape');
await wait(150);
r.panelStays = !!$('section.settings');

// With the focus on a checkbox of the panel, N does nothing.
const lanes = [...document.querySelectorAll('section.settings input[type=checkbox]')].find((c) => c.parentElement.textContent.includes('(N)'));
const lanesBefore = lanes.checked;
lanes.focus();
press('KeyN', 'n', lanes);
await wait(100);
r.focusKeeps = lanes.checked === lanesBefore;
lanes.blur();
press('KeyN', 'n');
await wait(100);
r.keyFlips = lanes.checked !== lanesBefore;

// The Open dialog over the panel: shortcuts off, Escape closes it and leaves the panel.
$('.chips button.chip').click();
await wait(150);
r.open = !!$('section.open-dialog');
r.spaceKept = press('Space', ' ') === false;
r.notPlaying = $('button[data-action="play"]').getAttribute('aria-label') === 'Play';
press('Escape', 'Escape');
await wait(150);
r.closed = [!$('section.open-dialog'), !!$('section.settings')];
const ok =
  r.before[0] && r.before[1] === '1–?' && r.escapePrevented &&
  !r.afterLoop[0] && r.afterLoop[1] === 'A–B' && r.afterLoop[2] && r.panelStays &&
  r.focusKeeps && r.keyFlips && r.open && r.spaceKept && r.notPlaying && r.closed[0] && r.closed[1];
return ok || r;
