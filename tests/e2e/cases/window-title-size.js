// Window `main`: title Brevino, 1280 x 800 logical pixels, centred on the 1920 x 1080 screen.
const ipc = window.__BREVINO_IPC__;
const title = await ipc.invoke('plugin:window|title', {});
const size = await ipc.invoke('plugin:window|inner_size', {});
const scale = await ipc.invoke('plugin:window|scale_factor', {});
const checks = {
  pageTitle: document.title === 'Brevino',
  windowTitle: title === 'Brevino',
  inner: innerWidth === 1280 && innerHeight === 800,
  nativeSize: size.width === 1280 * scale && size.height === 800 * scale,
  centred: screenX === (screen.width - 1280) / 2 && screenY === (screen.height - 800) / 2,
  label: ipc.metadata.currentWindow.label === 'main',
  version: (await ipc.invoke('plugin:app|version', {})) === '0.2.0',
};
return Object.values(checks).every(Boolean) || { checks, title, size, screenX, screenY, w: screen.width, h: screen.height };
