// The account client's view of this page: the shell's configuration and opener, and
// the keyring through the shell's own credential commands.

import { accountServiceOrigin, inShell, invoke, isAndroid, isIOS, openExternal } from '../platform';
import { platformName, setAccountHost } from './host';
import { memoryTokenStore, shellTokenStore } from './tokens';

export function installPageAccountHost(): void {
  setAccountHost({
    inShell,
    serviceOrigin: accountServiceOrigin,
    platform: platformName({ isAndroid, isIOS }, typeof navigator === 'undefined' ? '' : navigator.userAgent),
    openExternal,
    tokens: inShell ? shellTokenStore((command, args) => invoke(command, args)) : memoryTokenStore(),
  });
}
