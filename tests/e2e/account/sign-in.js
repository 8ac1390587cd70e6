// Sign in through the stand-in, then search, page and open a piece from the library.
/* global until, wait, $ */
const a = window.account;
const origin = window.__BREVINO_IPC__.config.accountServiceOrigin;
const steps = {};
await a.openSettings();
// The signed-out view shows once the first check has answered.
await until(() => a.button('Sign in with the browser'), 30000);
a.button('Sign in with the browser').click();
steps.code = await until(() => $('.account-code'));
const code = $('.account-code').textContent;
await fetch(origin + '/control/poll', { method: 'POST', body: JSON.stringify({ outcome: 'approve' }) });
steps.signedIn = await until(() => (a.section() || '').includes('Signed in as player@example.org'), 15000);
steps.chip = await until(() => a.button('Library'));
a.button('Library').click();
steps.list = await until(() => a.titles().length === 5);
steps.pager = $('.library-pages span') && $('.library-pages span').textContent;
$('.library-pages button[aria-label="Next page"]').click();
steps.page2 = await until(() => a.titles()[0] === 'Waltz 6');
a.type($('.library-search'), 'ode');
steps.search = await until(() => a.titles().length === 1 && a.titles()[0] === 'Ode to Joy');
steps.byline = $('.library-list button span') && $('.library-list button span').textContent;
$('.library-list button').click();
steps.closed = await until(() => !$('.library-dialog'), 15000);
steps.title = await until(() => $('.topbar h1') && $('.topbar h1').textContent === 'Ode to Joy');
steps.stage = !!$('canvas.stage-canvas');
await wait(300);
const ok = steps.code && steps.signedIn && steps.chip && steps.list && steps.pager === 'Page 1 of 3' && steps.page2 && steps.search &&
  steps.byline === 'L. van Beethoven · arr. Brevino' && steps.closed && steps.title && steps.stage;
return { ok, code, steps: ok ? undefined : steps, section: a.section(), stored: localStorage.getItem('brevino.account') };
