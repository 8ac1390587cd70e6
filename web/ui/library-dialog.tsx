// The online piece library: search, page through, and open a piece straight from
// the service without saving it.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isLibraryError, libraryFile, libraryList, type LibraryItem, type LibraryPage } from '../account';
import { useEscape } from './shortcuts';

/** The search waits this long after the last keystroke. */
export const searchDelayMs = 300;

export interface LibraryDialogProps {
  onClose(): void;
  onPiece(bytes: Uint8Array, title: string): void;
  onLocked(): void;
}

type NoteKey = 'libraryOffline' | 'libraryFailed';

/** The composer, then "arr." and the arranger, either of them absent. */
export function byline(item: LibraryItem, arr: string): string {
  return [item.composer, item.arranger && `${arr} ${item.arranger}`].filter(Boolean).join(' · ');
}

export function LibraryDialog({ onClose, onPiece, onLocked }: LibraryDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(1);
  const [list, setList] = useState<LibraryPage | null>(null);
  const [loading, setLoading] = useState(true);
  const [opening, setOpening] = useState<LibraryItem['id'] | null>(null);
  const [error, setError] = useState<NoteKey | null>(null);
  const request = useRef(0);
  const alive = useRef(true);
  const search = useRef<HTMLInputElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const callbacks = useRef({ onPiece, onLocked });
  callbacks.current = { onPiece, onLocked };
  useEscape(true, onClose);

  useEffect(() => {
    alive.current = true;
    search.current?.focus();
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const failed = useCallback((e: unknown) => {
    const kind = isLibraryError(e) ? e.kind : 'failed';
    if (kind === 'locked' || kind === 'signed-out') callbacks.current.onLocked();
    else setError(kind === 'offline' ? 'libraryOffline' : 'libraryFailed');
  }, []);

  useEffect(() => {
    const mine = ++request.current;
    const current = () => alive.current && mine === request.current;
    setLoading(true);
    setError(null);
    libraryList(query, page)
      .then((received) => {
        if (current()) setList(received);
      }, (e: unknown) => {
        if (current()) failed(e);
      })
      .finally(() => {
        if (current()) setLoading(false);
      });
  }, [query, page, failed]);

  const typed = (value: string) => {
    setText(value);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      setQuery(value.trim());
      setPage(1);
    }, searchDelayMs);
  };

  const open = (item: LibraryItem) => {
    if (opening !== null) return;
    setOpening(item.id);
    setError(null);
    libraryFile(item.id).then(
      (bytes) => {
        if (alive.current) callbacks.current.onPiece(bytes, item.title);
      },
      (e: unknown) => {
        if (!alive.current) return;
        setOpening(null);
        failed(e);
      },
    );
  };

  const items = list?.items ?? [];
  return (
    <section className="library-dialog" role="dialog" aria-modal="true" aria-label={t('libraryTitle')}>
      <button type="button" className="icon-button open-close" aria-label={t('close')} onClick={onClose}>
        ✕
      </button>
      <div className="library-body">
        <h2>{t('libraryTitle')}</h2>
        <input
          ref={search}
          className="library-search"
          type="search"
          placeholder={t('librarySearch')}
          aria-label={t('librarySearch')}
          value={text}
          onChange={(e) => typed(e.currentTarget.value)}
        />
        {error && <p className="library-note error">{t(error)}</p>}
        {!error && !loading && list && items.length === 0 && (
          <p className="library-note">{t(query !== '' ? 'libraryNothing' : 'libraryEmpty')}</p>
        )}
        {items.length > 0 && (
          <div className="library-list" aria-busy={loading}>
            {items.map((item) => {
              const by = byline(item, t('libraryArr'));
              return (
                <button key={String(item.id)} type="button" disabled={opening !== null} onClick={() => open(item)}>
                  <strong>{item.title}</strong>
                  {by && <span>{by}</span>}
                  {item.instruments && <small>{item.instruments}</small>}
                  {opening === item.id && <em>{t('libraryOpening')}</em>}
                </button>
              );
            })}
          </div>
        )}
        {loading && !list && <p className="library-note">{t('libraryLoading')}</p>}
        {list && list.pages > 1 && (
          <div className="library-pages">
            <button type="button" aria-label={t('libraryPrev')} disabled={page <= 1 || loading} onClick={() => setPage(page - 1)}>
              ‹
            </button>
            <span>{t('libraryPage', { page: list.page, pages: list.pages })}</span>
            <button
              type="button"
              aria-label={t('libraryNext')}
              disabled={page >= list.pages || loading}
              onClick={() => setPage(page + 1)}
            >
              ›
            </button>
          </div>
        )}
        <p className="library-note small">{t('libraryNote')}</p>
      </div>
    </section>
  );
}
