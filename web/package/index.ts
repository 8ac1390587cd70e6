// The records are the format's; re-exported so a reader of packages finds them here too.
export * from '../format';
export { samePitches, validateScore } from './validate';
export type { IssueCode, IssueLevel, ValidationIssue } from './validate';
export { PackageError, isPackageError, readPackage, canonicalizeDocument, variantList, zipLimits, largestPackageBytes } from './read';
export type { PackageErrorCode, ReadResult } from './read';
export { packageBounds } from './bounds';
export { readPackageOffThread, cancelPackageRead, readTimeLimitMs } from './read-off-thread';
