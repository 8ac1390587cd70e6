export * from './format';
export { samePitches, validateScore } from './validate';
export { PackageError, isPackageError, readPackage, canonicalizeDocument, variantList, zipLimits } from './read';
