// The page's platform facts and its only ways into the native shell.
export {
  PlatformFlags,
  inShell,
  isAndroid,
  isIOS,
  isMobile,
  isMacDesktop,
  isAndroidShell,
  shellBridge,
  accountServiceOrigin,
  invoke,
  openShellUpload,
  setAppFullscreen,
  quitApp,
  openExternal,
  usableScreenSize,
  suppressZoomGestures,
  addPluginListener,
  listen,
  onWindowFullscreen,
} from './platform';
export type { InvokeArgs, InvokeOptions, ShellBridge, ShellUpload, PluginListener, AppEvent, UnlistenFn } from './platform';
