// First run of the restart case: changes every setting through the panel's own controls.
await until(() => $('.topbar .icon-button'));
$('.topbar .icon-button').click();
await until(() => $('section.settings'));
const panel = $('section.settings');
const byLabel = (text) => {
  for (const label of panel.querySelectorAll('label')) {
    const own = label.querySelector(':scope > span');
    if (own && own.textContent === text) return label.querySelector('input, select');
  }
  throw new Error(`no control labelled ${text}`);
};
const setValue = (el, value) => {
  const proto = el.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
};
const steps = [
  () => setValue(byLabel('View'), 'player'),
  () => setValue(byLabel('Labels'), 'finger'),
  () => setValue(byLabel('Note names'), 'german'),
  () => setValue(byLabel('Left-hand chord labels'), 'words'),
  () => setValue(byLabel('Chords on the staff'), 'full'),
  () => setValue(byLabel('Octave numbering'), 'scientific'),
  () => byLabel('Duplicates on auxiliary rows').click(),
  () => byLabel('Notes ahead (N)').click(),
  () => byLabel('Staff').click(),
  () => panel.querySelectorAll('[role=group]')[0].querySelectorAll('input')[0].click(),
  () => panel.querySelectorAll('[role=group]')[1].querySelectorAll('input')[1].click(),
  () => byLabel('Full screen while playing').click(),
  () => setValue(byLabel('Delay before playing: 2 s'), '5'),
  () => byLabel('Record a video while playing').click(),
  () => setValue(byLabel('Video shape (Full HD)'), 'portrait'),
  () => setValue(byLabel('Website'), 'my.example'),
  () => byLabel('Caption on top of the video').click(),
  () => byLabel('Show the demo pieces list').click(),
];
for (const step of steps) {
  step();
  await wait(60);
}
setValue(byLabel('Language'), 'de');
// Whatever the page writes after the last change has been written.
return JSON.parse(await steady(() => localStorage.getItem('brevino.settings')));
