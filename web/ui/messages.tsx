// What the page tells the user between the top bar and the stage: the load
// error, a start of playing that failed, the toast and the load warnings; and
// when room is left for a banner.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { TakeFailure } from '../record';
import { adsEnabled } from './ad-placement';

export const toastMs = 5000;
export const errorToastMs = 8000;

export interface Toast {
  text: string;
  error?: boolean;
  /** Tells one toast from the next with the same text, so each starts its own time and animation. */
  id: number;
}

/** How long a toast stays: errors longer, so they can be read. */
export const toastLifetime = (error: boolean | undefined): number => (error ? errorToastMs : toastMs);

export interface ToastControls {
  toast: Toast | null;
  showToast(text: string, error?: boolean): void;
  dismissToast(): void;
}

/** The one toast of the page: a new one replaces the old one and starts its own time. */
export function useToast(): ToastControls {
  const [toast, setToast] = useState<Toast | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const nextId = useRef(1);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const dismissToast = useCallback(() => {
    stopTimer();
    setToast(null);
  }, []);

  const showToast = useCallback((text: string, error = false) => {
    stopTimer();
    setToast({ text, error, id: nextId.current++ });
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast(null);
    }, toastLifetime(error));
  }, []);

  useEffect(() => stopTimer, []);
  return { toast, showToast, dismissToast };
}

/** How saving a recorded video ended; `cut`, for the start of a take that stopped early: why, and how long it plays where known. */
export type SaveOutcome =
  | { kind: 'saved'; where: string; cut?: { reason: string; seconds: number | null } }
  | { kind: 'cancelled' }
  | { kind: 'failed'; error: unknown };

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** The toast for a video save, translated now. */
export function saveToast(t: TFunction, outcome: SaveOutcome): { text: string; error: boolean } {
  switch (outcome.kind) {
    case 'saved': {
      const { where, cut } = outcome;
      if (!cut) return { text: t('recordSaved', { where }), error: false };
      // Told as a failure, and long enough to be read: the take did not end where the user stopped it.
      const seconds = cut.seconds === null ? null : Math.floor(cut.seconds);
      return {
        text: seconds === null ? t('recordCutStartSaved', { reason: cut.reason, where }) : t('recordCutSaved', { reason: cut.reason, seconds, where }),
        error: true,
      };
    }
    case 'cancelled':
      return { text: t('recordCancelled'), error: false };
    default:
      // A take that stopped early with a start that plays: the save of that start follows.
      if (outcome.error instanceof TakeFailure && outcome.error.kept) return { text: t('recordStopped', { reason: outcome.error.message }), error: true };
      return { text: `${t('recordFailed')}: ${failureText(outcome.error)}`, error: true };
  }
}

export interface MessagesProps {
  loadError: string | null;
  /** The last start of playing ran out of time. */
  audioFailed?: boolean;
  warningCount: number;
  toast: Toast | null;
  onDismissToast(): void;
}

/** The error message, the toast and the warnings message, in this order. */
export function Messages({ loadError, audioFailed = false, warningCount, toast, onDismissToast }: MessagesProps) {
  const { t } = useTranslation();
  return (
    <>
      {loadError !== null && <div className="message error">{loadError}</div>}
      {audioFailed && <div className="message error">{t('audioFailed')}</div>}
      {toast && (
        <div key={toast.id} className={toast.error ? 'toast error' : 'toast'} role="status" onClick={onDismissToast}>
          {toast.text}
        </div>
      )}
      {warningCount > 0 && <div className="message">{t('warnings', { count: warningCount })}</div>}
    </>
  );
}

/** Ads exist only in the shell's mobile builds (the website's ad client is not configured in this build). */
export const pageAdsEnabled: boolean = adsEnabled;

export interface BusyState {
  playing: boolean;
  countdown: number | null;
  settingsOpen: boolean;
  openDialogOpen: boolean;
  libraryOpen: boolean;
}

/** A banner is wanted, and room left for it, only where ads exist and while the user is not busy. */
export function bannerWanted(busy: BusyState, adsEnabled: boolean = pageAdsEnabled): boolean {
  return (
    adsEnabled &&
    !busy.playing &&
    busy.countdown === null &&
    !busy.settingsOpen &&
    !busy.openDialogOpen &&
    !busy.libraryOpen
  );
}
