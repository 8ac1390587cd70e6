// What the reading worker and the page say to each other. A PackageError
// crosses as its fields, since a thrown error loses its class on the way.
import { PackageError, type PackageErrorCode, type ReadResult } from './read';
import type { ValidationIssue } from './validate';

export interface ReadRequest {
  id: number;
  bytes: Uint8Array;
}

export type ReadReply =
  | { id: number; result: ReadResult }
  | { id: number; refusal: { code: PackageErrorCode; message: string; issues: ValidationIssue[] } }
  | { id: number; failure: string };

/** The reply to a request: the read's result, its refusal or its general failure. */
export function replyTo(id: number, read: () => ReadResult): ReadReply {
  try {
    return { id, result: read() };
  } catch (e) {
    if (e instanceof PackageError) return { id, refusal: { code: e.code, message: e.message, issues: e.issues } };
    return { id, failure: e instanceof Error ? e.message : String(e) };
  }
}

/** The result of a reply, or the error the read threw, as the same classes. */
export function settle(reply: ReadReply): ReadResult {
  if ('result' in reply) return reply.result;
  if ('refusal' in reply) throw new PackageError(reply.refusal.code, reply.refusal.message, reply.refusal.issues);
  throw new Error(reply.failure);
}
