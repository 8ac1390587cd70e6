// A generated long score for the engraving benchmark.
import type { ScoreEvent, SongDocument } from '../web/package';
import { L, R, fixtureDoc } from '../web/testing/notation-fixtures';

/** A waltz-like texture: a right-hand line with some chords and grace notes, bass and chords in the left. */
export function generatedScore(count: number): SongDocument {
  const events: ScoreEvent[] = [];
  let seed = 12345;
  const rand = (): number => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const ppq = 960;
  const bar = 3 * ppq;
  let tick = 0;
  let pitch = 67;
  const basses = ['L-bC', 'L-bG', 'L-bD', 'L-bFs'];
  const chords = ['L-C', 'L-G', 'L-Am', 'L-G7', 'L-Bd'];
  while (events.length < count) {
    const b = Math.floor(rand() * basses.length);
    events.push(L(tick, 576, basses[b]));
    events.push(L(tick + ppq, 576, chords[b]));
    events.push(L(tick + 2 * ppq, 576, chords[b]));
    let t = tick;
    while (t < tick + bar && events.length < count) {
      const len = rand() < 0.5 ? ppq / 2 : rand() < 0.7 ? ppq : ppq * 1.5;
      pitch = Math.max(55, Math.min(84, pitch + Math.floor(rand() * 7) - 3));
      if (rand() < 0.05) events.push(R(t - 40, 40, pitch + 2));
      events.push(R(t, Math.round(len * (0.8 + rand() * 0.2)), rand() < 0.15 ? [pitch, pitch + 4] : pitch, rand() < 0.1 ? { alter: 1 } : {}));
      t += len;
    }
    tick += bar;
  }
  events.sort((a, b) => a.tick - b.tick);
  return fixtureDoc(events, { timeSignatures: [{ tick: 0, num: 3, den: 4 }], slurs: [{ from: 2, to: 5 }] });
}

