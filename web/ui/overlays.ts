// The page's three overlays, the settings panel, the Open dialog and the library dialog:
// each open or not on its own.

import { useState } from 'react';

/** The three overlays, each open or not on its own. */
export function useOverlays() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [openDialogOpen, setOpenDialogOpen] = useState(false);
  const [libraryOpen, setLibraryOpen] = useState(false);
  return { settingsOpen, setSettingsOpen, openDialogOpen, setOpenDialogOpen, libraryOpen, setLibraryOpen };
}
export type Overlays = ReturnType<typeof useOverlays>;
