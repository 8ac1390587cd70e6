// Init script for the driver: makes window.__ipcLog, which the driver fills with every
// JSON command that reaches the shell ({cmd, args}), so a case can check what the page
// asked for. The bridge keeps its own reference to the message handler, so wrapping it
// here would see nothing. Raw-body commands go over the ipc scheme and are not recorded.
Object.defineProperty(window, '__ipcLog', { value: [] });
