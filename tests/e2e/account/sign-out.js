// Sign out: the section shows the signed-out state and the Library chip goes away.
/* global until, wait */
const a = window.account;
await until(() => a.button('Library'), 15000);
await a.openSettings();
await until(() => a.button('Sign out'));
a.button('Sign out').click();
const signedOut = await until(() => a.button('Sign in with the browser'));
const chipGone = await until(() => !a.button('Library'));
// The keyring item goes in the background; give it a moment before the window closes.
await wait(500);
return { signedOut, chipGone, stored: localStorage.getItem('brevino.account') };
