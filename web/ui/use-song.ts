// The open song: a demo, a chosen file or the website's library link read into
// the song and its variants, the plan of the variant in use, and the load
// error, warnings and caption title that come with them.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SongDocument } from '../package';
import { cancelPackageRead, isPackageError, largestPackageBytes, readPackageOffThread, variantList, type ReadResult } from '../package';
import { boundedCaption } from './settings';
import { Cell } from './cell';
import type { PlaybackPlan } from '../plan';
import { buildPlan } from '../plan';
import { pickLocalized } from '../instrument';
import { languageList, setLanguage } from '../locales';

const libraryLinkPattern = /^#lib=(\d{1,9})(?:&lang=([a-z]{2}))?$/;

function currentHash(): string {
  try {
    return typeof location !== 'undefined' ? location.hash : '';
  } catch {
    // A page without a readable location has no link to follow.
    return '';
  }
}

/** The website's bare library link: the hash holds a piece id and nothing else. Never in the shell. */
export const libraryLink: boolean = /^#lib=\d{1,9}$/.test(currentHash());

export { largestPackageBytes };

/** The caption title of a file: its name without a final package extension, whatever its case. */
export function titleFromFileName(name: string): string {
  return name.replace(/\.brevpack$/i, '');
}

/** The plan of a variant; none when its events cannot be planned, which the page reports. */
function planOf(doc: SongDocument | null): { plan: PlaybackPlan | null; failed: boolean } {
  if (!doc) return { plan: null, failed: false };
  try {
    return { plan: buildPlan(doc), failed: false };
  } catch {
    // Reported as the load error: the piece cannot be played.
    return { plan: null, failed: true };
  }
}

export interface SongControls {
  song: SongDocument | null;
  /** The song itself, then its variants. */
  variants: readonly SongDocument[];
  /** The variant in use, within the list. */
  variantIndex: number;
  setVariantIndex(index: number): void;
  /** The variant in use, if a song is open. */
  current: SongDocument | null;
  plan: PlaybackPlan | null;
  /** The text of the last failure to open or to plan, if any. */
  loadError: string | null;
  warningCount: number;
  /** The caption's piece title: replaced at each load, edited in the panel; read where it shows. */
  captionTitle: Cell<string>;
  setCaptionTitle(title: string): void;
  openDemo(name: string): Promise<void>;
  openFile(file: File): Promise<void>;
  /** Bytes already in hand (a library piece), named for the caption title. */
  openBytes(bytes: Uint8Array, fileName: string): Promise<void>;
}

export function useSong(): SongControls {
  const { t, i18n } = useTranslation();
  const [song, setSong] = useState<SongDocument | null>(null);
  const [variantIndex, setVariantIndex] = useState(0);
  const [readError, setReadError] = useState<string | null>(null);
  const [warningCount, setWarningCount] = useState(0);
  const [captionTitle] = useState(() => new Cell(''));
  // Only the latest request may show its result: a slow download must not replace a later choice.
  const request = useRef(0);

  const variants = useMemo(() => (song ? variantList(song) : []), [song]);
  const index = variants[variantIndex] ? variantIndex : 0;
  const current = variants[index] ?? null;
  const { plan, failed } = useMemo(() => planOf(current), [current]);

  const show = useCallback(
    (outcome: { read: ReadResult } | { error: unknown }, fileName?: string) => {
      if ('error' in outcome) {
        const e = outcome.error;
        setReadError(isPackageError(e) ? t(`error.${e.code}`, { count: e.issues.length }) : t('error.load'));
        return;
      }
      const { doc, warnings } = outcome.read;
      setSong(doc);
      captionTitle.set(boundedCaption(fileName !== undefined ? titleFromFileName(fileName) : pickLocalized(doc.manifest.meta.title, i18n.language)));
      setVariantIndex(0);
      setWarningCount(warnings.length);
      setReadError(null);
    },
    [t, i18n, captionTitle],
  );

  /** Reads the bytes of one request; a later request makes its result, or its failure, unseen. */
  const load = useCallback(
    async (read: () => Promise<Uint8Array>, fileName?: string) => {
      const mine = ++request.current;
      // A package still being read is not waited for: its worker goes, and this one opens at once.
      cancelPackageRead();
      let bytes: Uint8Array;
      try {
        bytes = await read();
      } catch {
        // The reason (network, status, file access) has no text of its own; the user sees that it failed.
        if (mine === request.current) setReadError(t('error.load'));
        return;
      }
      if (mine !== request.current) return;
      // Read in a worker: a hostile package costs the page nothing while it is read.
      const outcome = await readPackageOffThread(bytes).then((read) => ({ read }), (error: unknown) => ({ error }));
      if (mine === request.current) show(outcome, fileName);
    },
    [show, t],
  );

  const fetchPackage = useCallback(
    (url: string, init?: RequestInit) =>
      load(async () => {
        const response = await fetch(url, init);
        if (!response.ok) throw new Error(`${response.status}`);
        return new Uint8Array(await response.arrayBuffer());
      }),
    [load],
  );

  const openDemo = useCallback((name: string) => fetchPackage(`./demo/${name}.brevpack`), [fetchPackage]);

  const openFile = useCallback(
    (file: File) =>
      load(async () => {
        // No package is larger than the contents the reader accepts; reading a huge file
        // whole would only hold the page up for seconds before the same refusal.
        if (file.size > largestPackageBytes) throw new Error('larger than any package');
        return new Uint8Array(await file.arrayBuffer());
      }, file.name),
    [load],
  );

  const openBytes = useCallback((bytes: Uint8Array, fileName: string) => load(async () => bytes, fileName), [load]);

  // The website's library link, followed once at mount.
  useEffect(() => {
    const m = libraryLinkPattern.exec(currentHash());
    if (!m) return;
    const lang = m[2];
    if (lang && languageList.some((l) => l.code === lang)) setLanguage(lang);
    void fetchPackage(`/library/${m[1]}/file`, { credentials: 'same-origin' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const setBoundedCaption = useCallback((title: string) => captionTitle.set(boundedCaption(title)), [captionTitle]);
  const loadError = readError ?? (failed ? t('error.load') : null);
  return {
    song, variants, variantIndex: index, setVariantIndex, current, plan, loadError, warningCount, captionTitle, setCaptionTitle: setBoundedCaption, openDemo, openFile, openBytes,
  };
}
