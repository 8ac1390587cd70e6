// The App's recorder: started when playing begins with recording on, stopped
// and saved when playing ends, whatever the settings did in between.

import { useEffect, useRef } from 'react';
import { isVideoRecordingSupported, prepareVideoRecording, saveVideo, startVideoRecorder } from '../record';
import type { VideoRecorder } from '../record';
import { inShell, invoke } from '../platform';
import type { SaveOutcome } from './messages';
import type { Settings } from './settings';
import type { TransportEngine } from './use-transport';

/** What recording is made with; a test gives its own. */
export interface RecordingRoads {
  supported(): boolean;
  prepare: typeof prepareVideoRecording;
  start: typeof startVideoRecorder;
  save(video: Blob): Promise<string | null>;
}

export const webViewRecording: RecordingRoads = {
  supported: isVideoRecordingSupported,
  prepare: prepareVideoRecording,
  start: startVideoRecorder,
  save: (video) => saveVideo(video, inShell ? invoke : null),
};

export async function stopAndSave(recorder: VideoRecorder, save: RecordingRoads['save']): Promise<SaveOutcome> {
  try {
    const where = await save(await recorder.stop());
    return where === null ? { kind: 'cancelled' } : { kind: 'saved', where };
  } catch (error) {
    return { kind: 'failed', error };
  }
}

/** Follows playing with the recorder; tells whether this web view can record. */
export function useVideoRecording(
  playing: boolean,
  { record, recordFormat }: Pick<Settings, 'record' | 'recordFormat'>,
  engine: TransportEngine | null,
  onOutcome: (outcome: SaveOutcome) => void,
  roads: RecordingRoads = webViewRecording,
): boolean {
  const recorder = useRef<VideoRecorder | null>(null);
  // Read when the effect runs: a new engine or handler alone starts or stops nothing.
  const latest = useRef({ engine, onOutcome, roads });
  latest.current = { engine, onOutcome, roads };

  // The tap is made as soon as recording is on, so the first recording loses nothing at its start.
  useEffect(() => {
    if (record && engine) latest.current.roads.prepare(engine.audioTap?.());
  }, [record, engine]);

  useEffect(() => {
    const { engine: e, onOutcome: report, roads: r } = latest.current;
    if (playing && record && !recorder.current && e && r.supported()) {
      try {
        recorder.current = r.start(recordFormat, e.audioStream(), e.audioTap?.());
      } catch (error) {
        report({ kind: 'failed', error });
      }
    } else if (!playing && recorder.current) {
      const running = recorder.current;
      recorder.current = null;
      void stopAndSave(running, r.save).then(report);
    }
  }, [playing, record, recordFormat]);
  return roads.supported();
}
