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
export { defaultSettings, isLargeScreen, useSettings, loadSettings, saveSettings, mergeStoredSettings, SETTINGS_STORAGE_KEY } from './settings';
export type {
  Settings,
  SettingsUpdate,
  HandFlags,
  StoredZoomArea,
  ViewSide,
  LabelKind,
  OctaveNumbering,
  NoteNames,
  ChordStyle,
  ChordNotes,
  RecordFormat,
} from './settings';
