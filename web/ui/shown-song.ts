// What the stage shows of the song: the document with the unused auxiliary rows left
// out, and whether the staff strip is on the screen.

import { useMemo } from 'react';
import type { SongDocument } from '../package';
import { hideUnusedDuplicates } from '../instrument';
import { isLargeScreen, type Settings } from './settings';

/** The song with the auxiliary rows that no event of their hand presses left out, unless they are wanted. */
export function useShownDocument(current: SongDocument | null, duplicates: boolean): SongDocument | null {
  return useMemo(
    () => (current && !duplicates ? { ...current, instrument: hideUnusedDuplicates(current.instrument, current.score.events) } : current),
    [current, duplicates],
  );
}

/** The staff on the screen; an open loop dialog shows it while stopped, so the bar being picked can be seen. */
export const staffShown = (s: Settings, immersive: boolean, loopDialogOpen: boolean, playing: boolean): boolean =>
  (s.staff && (isLargeScreen || immersive)) || (loopDialogOpen && !playing);
