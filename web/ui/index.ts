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
export { App, libraryLink, titleFromFileName } from './App';
export type { AppProps } from './App';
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
export { TopBar, demoNames, demoLabels } from './TopBar';
export type { TopBarProps, DemoName } from './TopBar';
export { SettingsPanel } from './SettingsPanel';
export type { SettingsPanelProps } from './SettingsPanel';
export { OpenDialog, siteUrl } from './OpenDialog';
export type { OpenDialogProps } from './OpenDialog';
export { soundBankDocument, soundLicenseUrl, fontLicenseUrl } from './credits';
export {
  loopAction, openLoopDialog, cancelLoopDialog, typeLoopBar, leaveLoopField, parseLoopBar, offeredEnd, loopBounds,
  loopButtonLabel, loopBandBars, loopBand, barCountOf, isComplete, noLoop, useLoop,
} from './loop';
export type {
  LoopStep, LoopDialogState, CompleteLoop, LoopState, LoopContext, LoopEffect, LoopOutcome, LoopTransport, LoopDialogOffset,
  LoopControls,
} from './loop';
export { LoopDialog, LoopButton, dragOffset } from './LoopDialog';
export type { LoopDialogProps, LoopButtonProps, DragStart } from './LoopDialog';
export { shortcutCodes, shortcutFor, isFormField, useShortcuts, useEscape } from './shortcuts';
export type { ShortcutName, ShortcutActions, ShortcutGate } from './shortcuts';
export { Messages, useToast, saveToast, toastLifetime, toastMs, errorToastMs, bannerWanted, pageAdsEnabled } from './Messages';
export type { Toast, ToastControls, SaveOutcome, MessagesProps, BusyState } from './Messages';
export { StatusLine, EmptyText, Countdown, RecordingBadge, canRecordVideo } from './StatusLine';
export type { StatusLineProps } from './StatusLine';
export { largestPackageBytes } from './App';
