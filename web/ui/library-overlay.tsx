// The library dialog wired to the song and the account.

import { LibraryDialog } from './library-dialog';
import type { AccountControls } from './use-account';
import type { SongControls } from './use-song';
import { focusPage } from './focus';
import type { Overlays } from './overlays';

/** The library dialog: a piece goes to the song; a refusal for lack of access hides the chip and checks again. */
export function LibraryOverlay({ o, song, account }: { o: Overlays; song: SongControls; account: AccountControls }) {
  return (
    <LibraryDialog
      onClose={() => o.setLibraryOpen(false)}
      onPiece={(bytes, title) => {
        focusPage();
        o.setLibraryOpen(false);
        void song.openBytes(bytes, title);
      }}
      onLocked={() => {
        o.setLibraryOpen(false);
        account.locked();
        void account.check();
      }}
    />
  );
}
