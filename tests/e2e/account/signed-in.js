// After a restart: still signed in, and the library offered again.
/* global until */
const a = window.account;
const chip = await until(() => a.button('Library'), 15000);
await a.openSettings();
const signedIn = await until(() => (a.section() || '').includes('Signed in as player@example.org'));
return { chip, signedIn, section: a.section(), stored: localStorage.getItem('brevino.account') };
