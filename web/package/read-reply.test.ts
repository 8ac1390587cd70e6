import { describe, expect, it } from 'vitest';
import { PackageError, readPackage, type ReadResult } from './index';
import { ReplyAssembly, replyTo, sliceLength, type ReadMessage } from './read-reply';
import { documentTexts, longPiece, smallPiece, zipTexts } from '../testing/hostile-packages';
import { strToU8 } from 'fflate';

/** What the page gets from the worker's messages, each copied as postMessage copies it. */
function throughMessages(bytes: Uint8Array): { result?: ReadResult; error?: unknown; messages: ReadMessage[] } {
  const messages = replyTo(1, () => readPackage(bytes)).map((m) => structuredClone(m));
  const assembly = new ReplyAssembly();
  for (const m of messages.slice(0, -1)) {
    if (!('slice' in m)) throw new Error('the reply came before a slice');
    assembly.add(m.slice);
  }
  const last = messages[messages.length - 1];
  if ('slice' in last) throw new Error('no reply');
  try {
    return { result: assembly.settle(last), messages };
  } catch (error) {
    return { error, messages };
  }
}

describe('reading through the worker messages', () => {
  it.each([
    // Every piece has a loudness curve of two slices.
    ['a small piece', () => smallPiece(), 2],
    ['a long piece, its presses in slices', () => longPiece(2 * sliceLength + 5), 5],
    ['a piece with a long arrangement', () => ({ ...smallPiece(), variants: [{ instrument: smallPiece().instrument, score: longPiece(sliceLength + 1).score }] }), 4],
  ])('%s arrives whole, in %i slices and the reply', (_w, make, count) => {
    const d = make();
    d.score.expression = Array.from({ length: sliceLength + 2 }, (_, i) => ({ tick: i, value: 0.5, shape: 'step' }));
    const bytes = zipTexts(documentTexts(d));
    const { result, messages } = throughMessages(bytes);
    expect(result).toEqual(readPackage(bytes));
    expect(messages).toHaveLength(count + 1);
  });

  it('a refusal arrives as the same PackageError', () => {
    const { error } = throughMessages(strToU8('not a package'));
    expect(error).toBeInstanceOf(PackageError);
    expect(error).toMatchObject({ code: 'not-zip', message: 'file is not a zip container', issues: [] });
  });

  it('an invalid piece arrives with its issues', () => {
    const d = smallPiece();
    d.score.events[0].finger = 9;
    const { error } = throughMessages(zipTexts(documentTexts(d)));
    expect(error).toBeInstanceOf(PackageError);
    expect((error as PackageError).issues.map((i) => i.code)).toEqual(['bad-finger']);
  });

  it('a general failure arrives as an Error that is no PackageError', () => {
    const d = smallPiece();
    d.manifest.meta.title = { en: 'x'.repeat(5000) };
    const { error } = throughMessages(zipTexts(documentTexts(d)));
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(PackageError);
    expect((error as Error).message).toMatch(/more than 1000 characters/);
  });
});
