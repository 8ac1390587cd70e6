// The keyboard shortcuts wired to the transport, the loop and the settings.

import type { Settings, SettingsUpdate } from './settings';
import type { LoopControls } from './loop';
import type { Transport } from './use-transport';
import { useShortcuts } from './shortcuts';
import type { Overlays } from './overlays';

export function usePlayerShortcuts(
  hasSong: boolean, o: Overlays, transport: Transport, loop: LoopControls, settings: Settings, update: SettingsUpdate,
): void {
  useShortcuts(
    { hasSong, openDialogOpen: o.openDialogOpen, libraryOpen: o.libraryOpen },
    {
      togglePlay: transport.togglePlay,
      barBack: transport.barBack,
      barForward: transport.barForward,
      toStart: transport.toStart,
      loop: loop.loopAction,
      metronome: () => update({ metronome: !settings.metronome }),
      lanes: () => update({ lanes: !settings.lanes }),
    },
  );
}
