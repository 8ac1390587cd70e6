export {
  lastAtOrBefore, TempoMap, BarMap, barBeatOfTick, barStartTick, expressionAt, usablePpq, usableSignatures,
} from './tempo';
export type { BarBeat, TempoSegment, CurvePoint, KeyOf } from './tempo';
