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
export { App, TopBar, SettingsPanel, OpenDialog, libraryLink, demoNames, titleFromFileName } from './App';
export type { AppProps, DemoName, TopBarProps, SettingsPanelProps, OpenDialogProps } from './App';
export { Stage, redrawKey, normaliseZoomArea, editorAspect, defaultZoomArea, minZoomWidth } from './Stage';
export type { StageProps, ZoomArea, RedrawInputs } from './Stage';
export {
  useTransport, formatTime, engineLoop, defaultEngineFactory, rateSteps, minRate, maxRate, rateStep, reportsPerSecond, countdownTickMs,
} from './transport';
export type { Transport, TransportEngine, TransportInputs, EngineFactory, LoopRange } from './transport';
export { TransportControls } from './Transport';
export type { TransportControlsProps } from './Transport';
export { Footer, Timeline } from './Footer';
export type { FooterProps, TimelineProps } from './Footer';
