export { Icon } from './icons';
export type { IconName, IconProps } from './icons';
export { RegisterSymbol } from './register-symbol';
export type { RegisterSymbolProps, RegisterReeds } from './register-symbol';
export {
  defaultSettings, settingChoices, isLargeScreen, loadSettings, saveSettings, mergeStoredSettings, SETTINGS_STORAGE_KEY,
} from './settings';
export { SettingsStore, useSettings, useSetting, typedFields } from './settings-store';
export type { SettingField } from './settings-store';
export { Cell, useCell } from './cell';
export type {
  Settings,
  SettingsUpdate,
  ChoiceField,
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
export { App } from './app';
export { useSong, libraryLink, titleFromFileName, largestPackageBytes } from './use-song';
export type { SongControls } from './use-song';
export type { AppProps } from './app';
export { Stage, redrawKey, normaliseZoomArea, editorAspect, defaultZoomArea, minZoomWidth, lookOf } from './stage';
export type { StageProps, StageTransport, ZoomArea, RedrawInputs, Look, LookOnScreen } from './stage';
export { StageArea } from './stage-area';
export type { StageAreaProps, CaptionSource } from './stage-area';
export { useZoomChoice, ZoomBar } from './zoom';
export type { ZoomChoice } from './zoom';
export {
  useTransport, formatTime, engineLoop, defaultEngineFactory, rateSteps, minRate, maxRate, rateStep, reportsPerSecond, countdownTickMs, startLimitMs,
} from './use-transport';
export type { Transport, TransportEngine, TransportInputs, EngineFactory, BarLoop } from './use-transport';
export { stepRun, stoppedRun, isCurrent, runImmersive, countdownFrom } from './transport-state';
export type { TransportRun, RunEvent, RunEffect, RunOutcome } from './transport-state';
export { TransportControls } from './transport-controls';
export type { TransportControlsProps } from './transport-controls';
export { Footer, Timeline, PlayerFooter } from './footer';
export type { FooterProps, TimelineProps, PlayerFooterProps } from './footer';
export { TopBar, demoNames, demoLabels } from './top-bar';
export type { TopBarProps, DemoName } from './top-bar';
export { SettingsPanel, optionKey } from './settings-panel';
export type { SettingsPanelProps } from './settings-panel';
export { OpenDialog, FileInput, siteUrl } from './open-dialog';
export type { OpenDialogProps, FileInputProps } from './open-dialog';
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
export { shortcutCodes, shortcutFor, isFormField, useShortcuts, useEscape, FieldKeys } from './shortcuts';
export type { ShortcutName, ShortcutActions, ShortcutGate } from './shortcuts';
export { Messages, useToast, saveToast, toastLifetime, toastMs, errorToastMs, bannerWanted, pageAdsEnabled } from './messages';
export type { Toast, ToastControls, SaveOutcome, MessagesProps, BusyState } from './messages';
export { StatusLine, EmptyText, Countdown, RecordingBadge } from './status-line';
export type { StatusLineProps } from './status-line';
export { useAccount, recheckAfterMs } from './use-account';
export type { AccountControls } from './use-account';
export { AccountSection } from './account-section';
export type { AccountSectionProps } from './account-section';
export { LibraryDialog, byline, searchDelayMs } from './library-dialog';
export type { LibraryDialogProps } from './library-dialog';
export { adsEnabled, webAdsEnabled, webAdsAllowed, loadAdsApi, setBannerShown } from './ad-placement';
export { WebBanner, injectWebAdScript } from './web-banner';
export type { WebBannerProps } from './web-banner';
