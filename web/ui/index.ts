export {
  PlatformFlags,
  inShell,
  isAndroid,
  isIOS,
  isMobile,
  isMacDesktop,
  isAndroidShell,
  shellBridge,
  invoke,
  setAppFullscreen,
  quitApp,
  openExternal,
  usableScreenSize,
  suppressZoomGestures,
  addPluginListener,
  listen,
} from './platform';
export type { InvokeArgs, InvokeOptions, ShellBridge, PluginListener, AppEvent, UnlistenFn } from './platform';
export { Icon } from './icons';
export type { IconName, IconProps } from './icons';
export { RegisterSymbol } from './RegisterSymbol';
export type { RegisterSymbolProps, RegisterReeds } from './RegisterSymbol';
