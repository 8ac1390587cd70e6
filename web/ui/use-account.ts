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
  /** The first check has answered (or its requests have run out of time): until then the section shows neither state. */
  checked: boolean;
  check(): Promise<void>;
  signOut(): Promise<void>;
  locked(): void;
}

interface Known {
  info: AccountInfo;
  library: boolean;
  checked: boolean;
}

export function useAccount(enabled: boolean, shell: boolean = inShell): AccountControls {
  const [known, setKnown] = useState<Known>({ info: signedOut, library: false, checked: !enabled });
  const lastCheck = useRef(0);
  // Bumped by a sign-out: a check begun before it ends changes nothing.
  const era = useRef(0);

  const check = useCallback(async () => {
    if (!enabled) return;
    const mine = era.current;
    lastCheck.current = Date.now();
    const available = await libraryStatus();
    const fresh = shell ? await accountInfo() : signedOut;
    if (mine === era.current) setKnown({ info: fresh, library: available, checked: true });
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
    era.current++;
    setKnown((old) => ({ info: { ...signedOut, lasting: old.info.lasting }, library: false, checked: true }));
    await accountLogout();
    // A check that began while the record was being reset may have read it before.
    const mine = ++era.current;
    const info = await accountInfo();
    if (mine === era.current) setKnown((old) => ({ ...old, info }));
  }, []);

  const locked = useCallback(() => setKnown((old) => ({ ...old, library: false })), []);
  return { info: known.info, library: known.library, checked: known.checked, check, signOut, locked };
}
