// Real pieces at the size the reader must take: a dense four-minute piece
// (2,400 presses, a loudness curve, articulations) and a long one, with many
// arrangements on built-in instruments and on an instrument of their own.
import type { ExpressionPoint, Instrument, ScoreEvent, SongDocument, Variant } from '../format';
import { makeButtonAccordion, makePianoAccordion, soundOf } from '../instrument';
import { buildDocument, buildEvent, buildManifest, buildScore } from './score-builder';
import { documentTexts, zipTexts } from './hostile-packages';

/** A layout of the package's own: the B-griff board with a sound key no built-in map has, so it matches none. */
export function ownInstrument(): Instrument {
  const instrument = makeButtonAccordion('B');
  const main = instrument.rightHand.modes[0];
  const [first] = Object.keys(main.map);
  main.map[first] = { ...main.map[first], tone: 'bright' } as never;
  return { ...instrument, id: 'own-accordion', name: { en: 'Own accordion', uk: 'Власний акордеон' } };
}

/** Buttons of a hand that sound in its first mode, with what they sound. */
function sounding(board: Instrument['rightHand'], count: number): { button: string; pitches: number[] }[] {
  const mode = board.modes[0].id;
  const out: { button: string; pitches: number[] }[] = [];
  for (const b of board.buttons) {
    const sound = soundOf(board, mode, b.id);
    if (sound && sound.pitches.length > 0) out.push({ button: b.id, pitches: [...sound.pitches] });
    if (out.length === count) break;
  }
  return out;
}

/**
 * A valid piece of `presses` presses on the instrument: four right-hand
 * sixteenths and one bass a quarter at 120 bpm (2,400 presses last four
 * minutes), every other press with an articulation, and a loudness point at
 * every sixteenth.
 */
export function densePiece(presses: number, instrument: Instrument, title = `${presses} presses`): SongDocument {
  const right = sounding(instrument.rightHand, 24);
  const left = sounding(instrument.leftHand, 12);
  const events: ScoreEvent[] = [];
  const expression: ExpressionPoint[] = [];
  for (let tick = 0, i = 0; events.length < presses; tick += 240, i++) {
    expression.push({ tick, value: 0.4 + 0.5 * Math.abs(Math.sin(i / 16)), shape: i % 8 === 0 ? 'step' : 'linear' });
    const r = right[i % right.length];
    const articulations = i % 2 === 0 ? { articulations: [i % 4 === 0 ? 'accent' : 'staccato'] } : {};
    events.push(buildEvent({ id: events.length + 1, hand: 'R', tick, dur: 200, ...r, finger: (i % 5) + 1, ...articulations }));
    if (tick % 960 === 0 && events.length < presses) {
      const l = left[(i >> 2) % left.length];
      events.push(buildEvent({ id: events.length + 1, hand: 'L', tick, dur: 900, ...l, finger: 3 }));
    }
  }
  const end = events[events.length - 1].tick + 960;
  const manifest = buildManifest({ meta: { title: { en: title, uk: title } }, lengthTicks: end });
  return buildDocument({ manifest, instrument, score: buildScore({ expression, events }) });
}

/** The piece with `count` arrangements of itself, on the instruments made by `instrumentOf` in turn. */
export function arranged(presses: number, count: number, instrumentOf: (i: number) => Instrument, title?: string): SongDocument {
  const piece = densePiece(presses, makeButtonAccordion('B'), title);
  piece.variants = Array.from({ length: count }, (_, i): Variant => {
    const { instrument, score } = densePiece(presses, instrumentOf(i));
    return { instrument, score };
  });
  return piece;
}

const builtins = [() => makeButtonAccordion('C'), () => makePianoAccordion(), () => makeButtonAccordion('B')];
const onBuiltins = (i: number) => builtins[i % builtins.length]();

export interface RealPiece {
  label: string;
  arrangements: number;
  make(): Uint8Array;
}

const pack = (doc: SongDocument) => zipTexts(documentTexts(doc));

const piece = (label: string, presses: number, arrangements: number, instrumentOf: (i: number) => Instrument): RealPiece => ({
  label,
  arrangements,
  make: () => pack(arranged(presses, arrangements, instrumentOf, label)),
});

/** Real pieces the reader must open with every arrangement; each is titled with its label. */
export const realPieces: readonly RealPiece[] = [
  piece('a dense four-minute piece with 64 arrangements on built-in instruments', 2400, 64, onBuiltins),
  piece('a dense four-minute piece with 32 arrangements on its own instrument', 2400, 32, ownInstrument),
  piece('a dense four-minute piece with 64 arrangements on its own instrument', 2400, 64, ownInstrument),
  piece('10,000 presses with 8 arrangements', 10_000, 8, (i) => (i % 2 ? ownInstrument() : onBuiltins(i))),
];
