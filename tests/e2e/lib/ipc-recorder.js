// Init script for the driver: makes window.__ipcLog, which the driver fills with every
// JSON command that reaches the shell ({cmd, args}), so a case can check what the page
// asked for. The message handler is out of the page's reach, so nothing here could see
// the commands. Raw-body commands go over the ipc scheme and are not recorded.
Object.defineProperty(window, '__ipcLog', { value: [] });
