import { describe, expect, it } from 'vitest';
import { readPackage, type SongDocument } from '../package';
import { buildEngraving } from '../notation';
import { buildPlan, type PlaybackPlan } from './index';
import { pack } from '../testing/package-fixtures';
import { seededRandom } from '../testing/random';
import { busyDocument, extremeNumbers, nonFinitePaths, numericPaths, withNumbers } from '../testing/package-extremes';

/** The plan's lists and what its lookups give over the piece. */
function planNumbers(plan: PlaybackPlan): unknown {
  const times = [0, plan.duration / 3, plan.duration / 2, plan.duration];
  return {
    presses: plan.presses, beats: plan.beats, curve: plan.curve, modes: plan.modes,
    duration: plan.duration, maxPress: plan.maxPress,
    barBeats: times.map((t) => plan.barBeat(t)),
    barTimes: [1, 2, 3, plan.barBeat(plan.duration).bar].map((b) => plan.barTime(b)),
    countIns: times.map((t) => plan.countIn(t)),
  };
}

/**
 * What is wrong with reading the document: nothing when it is refused with an
 * error, or read into a document whose plan and engraving hold only finite numbers.
 */
function problems(doc: SongDocument): string[] {
  let read: SongDocument;
  try {
    read = readPackage(pack(doc)).doc;
  } catch (e) {
    return e instanceof Error ? [] : [`threw ${String(e)}`];
  }
  return [
    ...nonFinitePaths(planNumbers(buildPlan(read)), 'plan'),
    ...nonFinitePaths(buildEngraving(read), 'engraving'),
  ];
}

type Change = [(string | number)[], number];
const described = (changes: readonly Change[]) => changes.map(([p, v]) => `${p.join('.')} = ${v}`).join(', ');

describe('extreme numbers in a package', () => {
  const base = busyDocument();
  const paths = numericPaths(base);
  const failures = (cases: readonly Change[][]) =>
    cases.flatMap((changes) => {
      const found = problems(withNumbers(base, changes));
      return found.length > 0 ? [`${described(changes)}: ${found.slice(0, 3).join('; ')}`] : [];
    });

  it('the document they are put into is read', () => {
    expect(() => readPackage(pack(base))).not.toThrow();
    expect(problems(base)).toEqual([]);
  });

  it('one number at a time: each is refused, or gives only finite plans and engravings', () => {
    expect(failures(paths.flatMap((path) => extremeNumbers.map((value): Change[] => [[path, value]])))).toEqual([]);
  });

  it('several at once, drawn at random', () => {
    const next = seededRandom(22);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
    const cases = Array.from({ length: 400 }, () =>
      Array.from({ length: 2 + Math.floor(next() * 4) }, (): Change => [pick(paths), pick(extremeNumbers)]));
    expect(failures(cases)).toEqual([]);
  });
});
