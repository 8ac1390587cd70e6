export {
  lastAtOrBefore, TempoMap, BarMap, barBeatOfTick, barStartTick, expressionAt, usablePpq, usableSignatures,
} from './tempo';
export type { BarBeat, TempoSegment, CurvePoint, KeyOf } from './tempo';
export { Sampler, zones, makeVoiceNodes, dropVoiceNodes } from './sampler';
export type { SampleZone, VoiceHandle, VoiceOptions, VoiceNodes } from './sampler';
export { SynthVoice } from './synth';
export { playClick, makeClickNodes, dropClickNodes } from './click';
export type { ClickNodes } from './click';
export { PlaybackEngine, FEED_LEAD, FEED_LEVEL, REST_AFTER_MS, WAKE_LIMIT_MS } from './engine';
export { systemClock } from './engine-clock';
export { NodeStock, STOCK_BATCH, STOCK_LIMIT } from './stock';
export type { StockClock } from './stock';
export type { EngineReport, EngineTapPoint, LoopRange, SampleLoader } from './engine';
export type { EngineClock } from './engine-clock';
export type { EnginePress, EngineBeat, EngineCountIn, EngineReed } from './engine-scheduler';
export type { LiveCounts } from './engine-voices';
