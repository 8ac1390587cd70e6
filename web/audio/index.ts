export {
  lastAtOrBefore, TempoMap, BarMap, barBeatOfTick, barStartTick, expressionAt, usablePpq, usableSignatures,
} from './tempo';
export type { BarBeat, TempoSegment, CurvePoint, KeyOf } from './tempo';
export { Sampler, zones } from './sampler';
export type { SampleZone, VoiceHandle, VoiceOptions } from './sampler';
export { SynthVoice } from './synth';
export { playClick } from './click';
export { PlaybackEngine, systemClock } from './engine';
export type { EngineClock, EnginePress, EngineBeat, EngineCountIn, EngineReed, LoopRange, SampleLoader } from './engine';
