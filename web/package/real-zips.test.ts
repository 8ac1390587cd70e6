// Archives written by Info-ZIP zip and Python's zipfile (tests/zip-fixtures/make.py).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PackageError, readPackage } from './index';

const dir = join(import.meta.dirname, '../../tests/zip-fixtures');
const fixture = (name: string) => new Uint8Array(readFileSync(join(dir, name)));

function outcome(name: string): string {
  try {
    const { doc, warnings } = readPackage(fixture(name));
    return `${doc.instrument.id} ${doc.score.events.length} events, ${warnings.length} warnings`;
  } catch (e) {
    if (e instanceof PackageError) return `${e.code}: ${e.message}`;
    throw e;
  }
}

const demo = 'button-accordion-b 68 events, 0 warnings';

describe('archives made by other tools', () => {
  it.each([
    ['py-stored.brevpack', demo],
    ['py-deflated-comment.brevpack', demo],
    ['py-utf8-name.brevpack', demo],
    ['py-duplicate-later-wins.brevpack', demo],
    ['py-duplicate-broken-last.brevpack', 'bad-json: score.json is not valid JSON'],
    ['py-folder.brevpack', 'missing-file: manifest.json is missing'],
    ['zip-deflated.brevpack', demo],
    ['zip-stored.brevpack', demo],
    ['zip-comment.brevpack', demo],
    ['zip-data-descriptor.brevpack', demo],
    ['zip-zip64.brevpack', demo],
  ])('%s → %s', (name, expected) => {
    expect(outcome(name)).toBe(expected);
  });

  // Guards that the fixtures still exercise what their names say.
  it.each([
    ['zip-data-descriptor.brevpack', (b: Uint8Array) => (b[6] & 8) === 8],
    ['py-utf8-name.brevpack', (b: Uint8Array) => findLast(b, [0x50, 0x4b, 1, 2], (o) => (b[o + 9] & 8) === 8)],
    ['zip-zip64.brevpack', (b: Uint8Array) => findLast(b, [0x50, 0x4b, 6, 6], () => true)],
    ['zip-comment.brevpack', (b: Uint8Array) => b[b.length - 1] !== 0 && !isEocd(b, b.length - 22)],
  ])('%s has the feature it is named after', (name, test) => {
    expect(test(fixture(name))).toBe(true);
  });
});

function isEocd(b: Uint8Array, o: number) {
  return b[o] === 0x50 && b[o + 1] === 0x4b && b[o + 2] === 5 && b[o + 3] === 6;
}

function findLast(b: Uint8Array, sig: number[], test: (o: number) => boolean): boolean {
  for (let o = b.length - 4; o >= 0; o--) {
    if (sig.every((v, i) => b[o + i] === v) && test(o)) return true;
  }
  return false;
}
