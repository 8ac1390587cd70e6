export { accountHost, setAccountHost, accountServiceOrigin, platformName } from './host';
export { installPageAccountHost } from './page-host';
export type { AccountHost, PlatformName } from './host';
export { memoryTokenStore, shellTokenStore, mapKeyring, credentialCommands } from './tokens';
export type { TokenStore, StoredTokens, Keyring } from './tokens';
export {
  ACCOUNT_STORAGE_KEY, minDeviceIdLength, maxDeviceIdLength, acceptedDeviceId, newDeviceId, readAccountRecord, saveAccountRecord, resetAccountRecord, storeAnswerTokens, storedSignIn,
} from './record';
export type { AccountRecord } from './record';
export {
  accountPost, answerObject, accountInfo, storedAccountInfo, startDeviceSignIn, pollDeviceSignIn, getAccessToken, accountLogout, deviceName,
  defaultPollSeconds, defaultPairingSeconds, minPollSeconds, maxPollSeconds, requestTimeLimitMs, tokenMarginSeconds,
} from './client';
export type { AccountInfo, DevicePairing, PollOutcome } from './client';
export {
  LibraryError, isLibraryError, libraryCall, libraryStatus, libraryList, libraryFile, libraryPageOf, readBounded,
} from './library';
export type { LibraryErrorKind, LibraryItem, LibraryPage } from './library';
