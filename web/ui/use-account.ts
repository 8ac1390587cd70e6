// What the views know about the account: signed in or not, the e-mail, and whether
// the online library is offered; checked again when the page comes back after a while.

import { useCallback, useEffect, useRef, useState } from 'react';
import { accountInfo, accountLogout, installPageAccountHost, libraryStatus, storedAccountInfo, type AccountInfo } from '../account';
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

interface Known {
  info: AccountInfo;
  library: boolean;
}

/** What the stored record says before anything is asked, so that the section shows a state from the first moment. */
function firstInfo(shell: boolean): AccountInfo {
  if (!shell) return signedOut;
  try {
    return storedAccountInfo();
  } catch (error) {
    console.warn('the stored account record could not be read', error);
    return signedOut;
  }
}

export function useAccount(enabled: boolean, shell: boolean = inShell): AccountControls {
  const [known, setKnown] = useState<Known>(() => ({ info: firstInfo(shell && enabled), library: false }));
  const lastCheck = useRef(0);
  // Bumped by a sign-out: a check begun before it ends changes nothing.
  const era = useRef(0);

  const check = useCallback(async () => {
    if (!enabled) return;
    const mine = era.current;
    lastCheck.current = Date.now();
    let answer: Known;
    try {
      const library = await libraryStatus();
      answer = { info: shell ? await accountInfo() : signedOut, library };
    } catch (error) {
      // A check that fails shows nothing new: the state stays what the record or the last answer gave.
      console.warn('the account check failed', error);
      return;
    }
    if (mine === era.current) setKnown(answer);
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
    setKnown((old) => ({ info: { ...signedOut, lasting: old.info.lasting }, library: false }));
    await accountLogout();
    // A check that began while the record was being reset may have read it before.
    const mine = ++era.current;
    const info = await accountInfo();
    if (mine === era.current) setKnown((old) => ({ ...old, info }));
  }, []);

  const locked = useCallback(() => setKnown((old) => ({ ...old, library: false })), []);
  return { info: known.info, library: known.library, check, signOut, locked };
}
