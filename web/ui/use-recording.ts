// The App's recorder: started when playing begins with recording on, stopped
// and saved when playing ends, whatever the settings did in between. A take that
// fails is told at once; playing goes on.

import { useEffect, useReducer, useRef } from 'react';
import { encoderProbe, isVideoRecordingSupported, prepareVideoRecording, saveVideo, startVideoRecorder } from '../record';
import type { VideoFile, VideoRecorder } from '../record';
import { inShell, invoke } from '../platform';
import type { SaveOutcome } from './messages';
import type { Settings } from './settings';
import type { TransportEngine } from './use-transport';

/** What recording is made with; a test gives its own. */
export interface RecordingRoads {
  supported(): boolean;
  /** Calls back when what `supported` answers may have changed. */
  onSupportChange?(listener: () => void): () => void;
  prepare: typeof prepareVideoRecording;
  start: typeof startVideoRecorder;
  save(video: VideoFile): Promise<string | null>;
}

export const webViewRecording: RecordingRoads = {
  supported: isVideoRecordingSupported,
  onSupportChange: (listener) => encoderProbe.onAnswer(listener),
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
  const [, supportChanged] = useReducer((n: number) => n + 1, 0);

  useEffect(() => roads.onSupportChange?.(supportChanged), [roads]);

  // The probe once the sound runs; the tap as soon as recording is on, so the first take loses nothing at its start.
  useEffect(() => {
    if (engine) latest.current.roads.prepare(engine.audioTap?.(), record);
  }, [record, engine]);

  useEffect(() => {
    const { engine: e, onOutcome: report, roads: r } = latest.current;
    if (playing && record && !recorder.current && e && r.supported()) {
      try {
        const running = r.start(recordFormat, e.audioStream(), e.audioTap?.());
        recorder.current = running;
        void running.failure.then((error) => {
          if (recorder.current !== running) return;
          recorder.current = null;
          latest.current.onOutcome({ kind: 'failed', error });
        });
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
