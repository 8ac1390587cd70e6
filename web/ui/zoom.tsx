// The zoom area of full-screen play: the one stored for the instrument and view
// on the stage, the choosing of it, and the bar shown while choosing.

import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SongDocument } from '../package';
import type { Settings, SettingsUpdate } from './settings';
import type { ZoomArea } from './stage';

export interface ZoomChoice {
  /** The area stored for the instrument and view on the stage. */
  area: ZoomArea | null;
  choosing: boolean;
  setChoosing(on: boolean): void;
  /** Stores the area, or forgets it with none. */
  store(area: ZoomArea | null): void;
}

export function useZoomChoice(shown: SongDocument | null, settings: Settings, update: SettingsUpdate, playing: boolean): ZoomChoice {
  const [choosing, setChoosing] = useState(false);
  const key = shown ? `${shown.instrument.id}|${settings.view}` : '';
  const area = key && Object.hasOwn(settings.zoomAreas, key) ? settings.zoomAreas[key] : null;

  // Another document on the stage, full-screen play switched off, or playing: the choosing ends.
  useEffect(() => setChoosing(false), [shown]);
  useEffect(() => {
    if (!settings.immersive) setChoosing(false);
  }, [settings.immersive]);
  useEffect(() => {
    if (playing) setChoosing(false);
  }, [playing]);

  const store = useCallback(
    (next: ZoomArea | null) => {
      if (!key) return;
      const areas = { ...settings.zoomAreas };
      if (next) areas[key] = next;
      else delete areas[key];
      update({ zoomAreas: areas });
    },
    [key, settings.zoomAreas, update],
  );

  return { area, choosing, setChoosing, store };
}

/** The bar over the stage while the area is chosen: the hint, reset and done. */
export function ZoomBar({ zoom }: { zoom: ZoomChoice }) {
  const { t } = useTranslation();
  if (!zoom.choosing) return null;
  return (
    <div className="zoom-bar" role="group" aria-label={t('zoomArea')}>
      <span>{t('zoomDrag')}</span>
      <button type="button" className="chip" disabled={!zoom.area} onClick={() => zoom.store(null)}>
        {t('zoomReset')}
      </button>
      <button type="button" className="chip" onClick={() => zoom.setChoosing(false)}>
        {t('zoomDone')}
      </button>
    </div>
  );
}
