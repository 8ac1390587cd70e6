// What the views know about the account: signed in or not, the e-mail, and whether
// the online library is offered; checked again when the page comes back after a while.

import { useCallback, useEffect, useRef, useState } from 'react';
import { accountInfo, accountLogout, installPageAccountHost, libraryStatus, type AccountInfo } from '../account';
import { inShell } from '../platform';

installPageAccountHost();

/** A page shown again after this long is checked again. */
export const recheckAfterMs = 5 * 60 * 1000;

const signedOut: AccountInfo = { signedIn: false, lasting: true };

export interface AccountControls {
  info: AccountInfo;
  library: boolean;
  check(): Promise<void>;
  signOut(): Promise<void>;
  locked(): void;
}

export function useAccount(enabled: boolean, shell: boolean = inShell): AccountControls {
  const [info, setInfo] = useState<AccountInfo>(signedOut);
  const [library, setLibrary] = useState(false);
  const lastCheck = useRef(0);

  const check = useCallback(async () => {
    if (!enabled) return;
    lastCheck.current = Date.now();
    const available = await libraryStatus();
    const fresh = shell ? await accountInfo() : signedOut;
    setLibrary(available);
    setInfo(fresh);
  }, [enabled, shell]);

  useEffect(() => {
    void check();
    const onVisible = () => {
      if (document.visibilityState === 'visible' && Date.now() - lastCheck.current > recheckAfterMs) void check();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, [check]);

  const signOut = useCallback(async () => {
    // Signed out on screen at once; the service may take its time or be unreachable.
    setLibrary(false);
    setInfo((old) => ({ ...signedOut, lasting: old.lasting }));
    await accountLogout();
    setInfo(await accountInfo());
  }, []);

  const locked = useCallback(() => setLibrary(false), []);
  return { info, library, check, signOut, locked };
}
