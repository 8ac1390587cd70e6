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
export { RegisterSymbol } from './register-symbol';
export type { RegisterSymbolProps, RegisterReeds } from './register-symbol';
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
export { App, libraryLink, titleFromFileName } from './app';
export type { AppProps } from './app';
export { Stage, redrawKey, normaliseZoomArea, editorAspect, defaultZoomArea, minZoomWidth } from './stage';
export type { StageProps, ZoomArea, RedrawInputs } from './stage';
export {
  useTransport, formatTime, engineLoop, defaultEngineFactory, rateSteps, minRate, maxRate, rateStep, reportsPerSecond, countdownTickMs,
} from './use-transport';
export type { Transport, TransportEngine, TransportInputs, EngineFactory, LoopRange } from './use-transport';
export { TransportControls } from './transport-controls';
export type { TransportControlsProps } from './transport-controls';
export { Footer, Timeline } from './footer';
export type { FooterProps, TimelineProps } from './footer';
export { TopBar, demoNames, demoLabels } from './top-bar';
export type { TopBarProps, DemoName } from './top-bar';
export { SettingsPanel } from './settings-panel';
export type { SettingsPanelProps } from './settings-panel';
export { OpenDialog, siteUrl } from './open-dialog';
export type { OpenDialogProps } from './open-dialog';
export { soundBankDocument, soundLicenseUrl, fontLicenseUrl } from './credits';
export {
  loopAction, openLoopDialog, cancelLoopDialog, typeLoopBar, leaveLoopField, parseLoopBar, offeredEnd, loopBounds,
  loopButtonLabel, loopBandBars, loopBand, barCountOf, isComplete, noLoop, useLoop,
} from './loop';
export type {
  LoopStep, LoopDialogState, CompleteLoop, LoopState, LoopContext, LoopEffect, LoopOutcome, LoopTransport, LoopDialogOffset,
  LoopControls,
} from './loop';
export { LoopDialog, LoopButton, dragOffset } from './loop-dialog';
export type { LoopDialogProps, LoopButtonProps, DragStart } from './loop-dialog';
export { shortcutCodes, shortcutFor, isFormField, useShortcuts, useEscape } from './shortcuts';
export type { ShortcutName, ShortcutActions, ShortcutGate } from './shortcuts';
export { Messages, useToast, saveToast, toastLifetime, toastMs, errorToastMs, bannerWanted, pageAdsEnabled } from './messages';
export type { Toast, ToastControls, SaveOutcome, MessagesProps, BusyState } from './messages';
export { StatusLine, EmptyText, Countdown, RecordingBadge, canRecordVideo } from './status-line';
export type { StatusLineProps } from './status-line';
export { largestPackageBytes } from './app';
