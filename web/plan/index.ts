export { buildPlan, barBackTarget, barForwardTarget, duplicatesIndex, accentGain, maxBeats } from './plan';
export type { PlaybackPlan, PlanDocument, Press, MetronomeBeat, CountInPlan, ModeTime } from './plan';
export { buttonStates, ButtonStatesScratch, leftModeAtTime } from './highlight';
export type {
  HighlightState, HighlightEntry, ActiveEntry, UpcomingEntry, DuplicateEntry, HiddenHands, DuplicateModes,
} from './highlight';
