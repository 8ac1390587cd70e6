// Bad files through the Open dialog's file input, with a demo open: a file that is not a
// package, an empty file, a package whose score is missing and a 200 MB file (refused by
// its size, unread) each show their message, the open piece stays as it was, and the page
// keeps answering: the next file is taken and the piece still plays. (How long the page
// stalls over a file is a benchmark figure, not asserted here.)
const select = await chooseDemo('ode-to-joy');
await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'));

// A package without its score: the demo's bytes with the score entry renamed.
const demo = new Uint8Array(await (await fetch('./demo/ode-to-joy.brevpack')).arrayBuffer());
const renamed = demo.slice();
const name = new TextEncoder().encode('score.json');
for (let i = 0; i + name.length <= renamed.length; i++) {
  if (name.every((b, k) => renamed[i + k] === b)) renamed[i] = 0x78; // "xcore.json"
}

/** Counts the reads of the file's bytes that the page starts. */
function watchReads(file) {
  const seen = { reads: 0 };
  for (const name of ['arrayBuffer', 'text', 'stream', 'slice', 'bytes']) {
    const own = file[name];
    if (typeof own !== 'function') continue;
    file[name] = function (...args) {
      seen.reads++;
      return own.apply(this, args);
    };
  }
  return seen;
}

async function choose(file) {
  const input = $('input[type=file]');
  const dt = new DataTransfer();
  dt.items.add(file);
  input.files = dt.files;
  const chosen = input.files[0];
  const seen = watchReads(chosen);
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('.message.error'), 60000);
  return { message: $('.message.error')?.textContent ?? null, title: $('h1').textContent, reads: seen.reads };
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
  // Only the file too large for any package goes unread.
  const readAsWanted = label === '200 MB' ? r.reads === 0 : r.reads > 0;
  results[label] = (r.message === message && r.title === 'Ode to Joy' && readAsWanted && !!$('footer.transport')) || r;
}
// The piece still plays.
const play = $('[data-action="play"]');
play.click();
results.plays = (await until(() => Number($('.seek').value) > 0.3, 30000)) || $('.seek').value;
play.click();
return Object.values(results).every((v) => v === true) || results;
