// The account group of the settings panel: sign-in with a code confirmed in the
// system browser, the pending code, and sign-out.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pollDeviceSignIn, startDeviceSignIn, type AccountInfo, type DevicePairing } from '../account';
import { openExternal } from '../platform';

export interface AccountSectionProps {
  info: AccountInfo;
  onChange(): void;
  onSignOut(): void;
}

type MessageKey = 'accountOffline' | 'accountDenied' | 'accountExpired';

export function AccountSection({ info, onChange, onSignOut }: AccountSectionProps) {
  const { t } = useTranslation();
  const [pairing, setPairing] = useState<DevicePairing | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<MessageKey | null>(null);
  const starting = useRef(false);
  const changed = useRef(onChange);
  changed.current = onChange;

  const signIn = async () => {
    if (starting.current) return;
    starting.current = true;
    setBusy(true);
    setMessage(null);
    try {
      setPairing(await startDeviceSignIn());
    } catch {
      setMessage('accountOffline');
    } finally {
      starting.current = false;
      setBusy(false);
    }
  };

  // The polls run from the moment the pairing is set, whatever else the page does, and stop with it.
  useEffect(() => {
    if (!pairing) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const deadline = Date.now() + pairing.expiresIn * 1000;
    const next = () => {
      timer = setTimeout(() => void poll(), pairing.interval * 1000);
    };
    const poll = async () => {
      let outcome;
      try {
        outcome = await pollDeviceSignIn(pairing.deviceCode);
      } catch {
        if (!stopped) next();
        return;
      }
      if (stopped) return;
      if (outcome === 'approved') {
        setPairing(null);
        changed.current();
      } else if (outcome === 'denied') {
        setPairing(null);
        setMessage('accountDenied');
      } else if (outcome === 'expired' || Date.now() > deadline) {
        setPairing(null);
        setMessage('accountExpired');
      } else next();
    };
    next();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [pairing]);

  let body;
  if (info.signedIn) {
    body = (
      <>
        <p className="account-note">{t('accountSignedIn', { email: info.email ?? '' })}</p>
        <button type="button" className="account-button" onClick={onSignOut}>
          {t('accountSignOut')}
        </button>
      </>
    );
  } else if (pairing) {
    body = (
      <>
        <p className="account-note">{t('accountPairing')}</p>
        <p className="account-code">{pairing.userCode}</p>
        <button type="button" className="account-button" onClick={() => void openExternal(pairing.verifyUrl)}>
          {t('accountOpenPage')}
        </button>
        <button type="button" className="account-button quiet" onClick={() => setPairing(null)}>
          {t('accountCancel')}
        </button>
      </>
    );
  } else {
    body = (
      <>
        <p className="account-note">{t('accountAbout')}</p>
        <button type="button" className="account-button" disabled={busy} onClick={() => void signIn()}>
          {t('accountSignIn')}
        </button>
      </>
    );
  }
  return (
    <section className="settings-group account">
      <h3>{t('accountTitle')}</h3>
      {body}
      {!info.lasting && <p className="account-note">{t('accountUntilClose')}</p>}
      {message && <p className="account-note error">{t(message)}</p>}
    </section>
  );
}
