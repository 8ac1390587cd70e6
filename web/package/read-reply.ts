// What the reading worker and the page say to each other. A PackageError
// crosses as its fields, since a thrown error loses its class on the way. The
// long lists of a document cross first, in slices of their own messages: the
// page takes in each message as one task, and a slice is short enough not to
// hold it up, where a whole piece of many presses would.
import { PackageError, type PackageErrorCode, type ReadResult } from './read';
import type { Score } from '../format';
import type { ValidationIssue } from './validate';

export interface ReadRequest {
  id: number;
  bytes: Uint8Array;
}

type LongList = 'events' | 'expression';
const longLists: readonly LongList[] = ['events', 'expression'];

/** Entries of a long list per message. */
export const sliceLength = 4000;

/** A slice of a long list: of the piece's score (score 0) or of arrangement score − 1. */
export interface ReadSlice {
  id: number;
  slice: { score: number; list: LongList; items: unknown[] };
}

export type ReadReply =
  | { id: number; result: ReadResult }
  | { id: number; refusal: { code: PackageErrorCode; message: string; issues: ValidationIssue[] } }
  | { id: number; failure: string };

export type ReadMessage = ReadReply | ReadSlice;

function scoresOf(result: ReadResult): Score[] {
  return [result.doc.score, ...(result.doc.variants ?? []).map((v) => v.score)];
}

/**
 * The messages that answer a request, in order: the slices of the result's
 * long lists (which the result then carries empty), then the result, its
 * refusal or its general failure.
 */
export function replyTo(id: number, read: () => ReadResult): ReadMessage[] {
  let result: ReadResult;
  try {
    result = read();
  } catch (e) {
    if (e instanceof PackageError) return [{ id, refusal: { code: e.code, message: e.message, issues: e.issues } }];
    return [{ id, failure: e instanceof Error ? e.message : String(e) }];
  }
  const messages: ReadMessage[] = [];
  scoresOf(result).forEach((score, index) => {
    for (const list of longLists) {
      const items = score[list] as unknown[];
      if (!Array.isArray(items) || items.length <= sliceLength) continue;
      for (let at = 0; at < items.length; at += sliceLength) {
        messages.push({ id, slice: { score: index, list, items: items.slice(at, at + sliceLength) } });
      }
      score[list] = [] as never;
    }
  });
  messages.push({ id, result });
  return messages;
}

/** Gathers the slices of one request and settles its reply with them. */
export class ReplyAssembly {
  private slices: ReadSlice['slice'][] = [];

  add(slice: ReadSlice['slice']): void {
    this.slices.push(slice);
  }

  /** The result of the reply with its long lists put back, or the error the read threw, as the same classes. */
  settle(reply: ReadReply): ReadResult {
    if ('refusal' in reply) throw new PackageError(reply.refusal.code, reply.refusal.message, reply.refusal.issues);
    if ('failure' in reply) throw new Error(reply.failure);
    const scores = scoresOf(reply.result);
    for (const { score, list, items } of this.slices) {
      const target = scores[score][list] as unknown[];
      for (const item of items) target.push(item);
    }
    return reply.result;
  }
}
