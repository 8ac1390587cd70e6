// The Open dialog: where pieces come from, and the choice of a local file.

import type { RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { siteDomain } from '../config';
import { Icon } from './icons';
import { openExternal } from '../platform';
import { useEscape } from './shortcuts';

export const siteUrl = `https://${siteDomain}`;

export interface OpenDialogProps {
  onClose(): void;
  /** Clicks the hidden file input, which the App keeps so that a choice reaches it after the dialog closed. */
  onChoose(): void;
}

export function OpenDialog({ onClose, onChoose }: OpenDialogProps) {
  const { t } = useTranslation();
  useEscape(true, onClose);
  return (
    <section className="open-dialog" role="dialog" aria-modal="true" aria-label={t('openTitle')}>
      <button type="button" className="icon-button open-close" aria-label={t('close')} onClick={onClose}>
        ✕
      </button>
      <div className="open-body">
        <h2>{t('openTitle')}</h2>
        <p>{t('openAbout')}</p>
        <p>{t('openAboutMore')}</p>
        <a
          className="open-site"
          href={siteUrl}
          target="_blank"
          rel="noreferrer"
          onClick={(e) => {
            // Cancelled first, so that the shell's link handling does not open it a second time.
            e.preventDefault();
            void openExternal(siteUrl);
          }}
        >
          {siteDomain}
        </a>
        <p className="open-site-note">{t('openSite')}</p>
        <button type="button" className="open-choose" onClick={onChoose}>
          <Icon name="open" size={18} />
          <span>{t('openChoose')}</span>
        </button>
      </div>
    </section>
  );
}

export interface FileInputProps {
  inputRef: RefObject<HTMLInputElement>;
  /** A file was chosen. */
  onFile(file: File): void;
}

/** The hidden file input the Open dialog clicks. */
export function FileInput({ inputRef, onFile }: FileInputProps) {
  return (
    <input
      ref={inputRef}
      type="file"
      accept=".brevpack"
      hidden
      data-role="open-file"
      onChange={(e) => {
        const input = e.currentTarget;
        const file = input.files?.[0];
        if (file) onFile(file);
        // Cleared, so that choosing the same file again loads it again.
        input.value = '';
      }}
    />
  );
}
