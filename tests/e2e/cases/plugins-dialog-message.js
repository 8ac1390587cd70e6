// The dialog plugin's page script routes alert and confirm to "plugin:dialog|message",
// which the capability refuses: alert returns quietly and nothing blocks the page.
const ipc = window.__BREVINO_IPC__;
const alertResult = window.alert('hello');
let confirmError;
try { await window.confirm('sure?'); } catch (e) { confirmError = String(e); }
let direct;
try { await ipc.invoke('plugin:dialog|message', { message: 'hi' }); } catch (e) { direct = String(e); }
const checks = {
  replaced: !/\[native code\]/.test(String(window.alert)) && !/\[native code\]/.test(String(window.confirm)),
  alertQuiet: alertResult === undefined,
  confirmRefused: confirmError === 'Command plugin:dialog|message not allowed by ACL',
  directRefused: direct === 'Command plugin:dialog|message not allowed by ACL',
};
return Object.values(checks).every(Boolean) || { checks, confirmError, direct };
