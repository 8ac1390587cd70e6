// Bad files through the Open dialog's file input, with a demo open: a file that is not a
// package, an empty file, a package whose score is missing and a 200 MB file (refused by
// its size, unread) each show their message, the open piece stays as it was, and the page
// keeps answering.
const select = await chooseDemo('ode-to-joy');
await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'));

// A package without its score: the demo's bytes with the score entry renamed.
const demo = new Uint8Array(await (await fetch('./demo/ode-to-joy.brevpack')).arrayBuffer());
const renamed = demo.slice();
const name = new TextEncoder().encode('score.json');
for (let i = 0; i + name.length <= renamed.length; i++) {
  if (name.every((b, k) => renamed[i + k] === b)) renamed[i] = 0x78; // "xcore.json"
}

async function choose(file) {
  const input = $('input[type=file]');
  const dt = new DataTransfer();
  dt.items.add(file);
  input.files = dt.files;
  // Let the script's own making of the file settle, so that only the page's handling is timed.
  await wait(300);
  const t0 = performance.now();
  // The page answers while the file is read: the longest gap between ticks of a 20 ms timer.
  let last = t0;
  let lag = 0;
  const ticker = setInterval(() => {
    const now = performance.now();
    lag = Math.max(lag, now - last - 20);
    last = now;
  }, 20);
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('.message.error'), 30000);
  clearInterval(ticker);
  const took = Math.round(performance.now() - t0);
  return { message: $('.message.error')?.textContent ?? null, title: $('h1').textContent, took, lag: Math.round(lag) };
}

// Made when chosen, so that the large one does not hold up the others.
const cases = [
  ['not a package', () => new File(['hello, this is text'], 'notes.brevpack'), 'This is not an .brevpack file'],
  ['empty', () => new File([], 'empty.brevpack'), 'This is not an .brevpack file'],
  ['no score', () => new File([renamed], 'broken.brevpack'), 'The file is damaged: data is missing'],
  ['200 MB', () => new File([new Uint8Array(200 * 1024 * 1024)], 'huge.brevpack'), 'Could not load the file'],
];
const results = {};
for (const [label, make, message] of cases) {
  // Clear the previous message with a good load first, so that each message is this file's.
  select.value = 'ode-to-joy';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => !$('.message.error'));
  const r = await choose(make());
  results[label] = (r.message === message && r.title === 'Ode to Joy' && r.lag < 500 && !!$('footer.transport')) || r;
}
// The piece still plays.
const play = $('[data-action="play"]');
play.click();
await wait(800);
results.plays = Number($('.seek').value) > 0.3 || $('.seek').value;
play.click();
return Object.values(results).every((v) => v === true) || results;
