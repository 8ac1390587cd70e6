// The App's recorder: started when playing begins with recording on, stopped
// and saved when playing ends, whatever the settings did in between. A take that
// fails is told at once; playing goes on.

import { useCallback, useEffect, useReducer, useRef } from 'react';
import { TakeFailure, encoderProbe, isVideoRecordingSupported, prepareVideoRecording, saveVideo, startVideoRecorder } from '../record';
import type { PendingVideo, VideoFile, VideoRecorder } from '../record';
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
  save(video: VideoFile | PendingVideo): Promise<string | null>;
}

export const webViewRecording: RecordingRoads = {
  supported: isVideoRecordingSupported,
  onSupportChange: (listener) => encoderProbe.onAnswer(listener),
  prepare: prepareVideoRecording,
  start: startVideoRecorder,
  save: (video) => saveVideo(video, inShell ? invoke : null),
};

async function saved(video: VideoFile | PendingVideo, save: RecordingRoads['save']): Promise<SaveOutcome> {
  try {
    const where = await save(video);
    return where === null ? { kind: 'cancelled' } : { kind: 'saved', where };
  } catch (error) {
    return { kind: 'failed', error };
  }
}

/** A saved start of a take that stopped early is told as that, never as the whole take. */
function cutShort(outcome: SaveOutcome, failure: TakeFailure | null): SaveOutcome {
  if (outcome.kind !== 'saved' || !failure) return outcome;
  return { ...outcome, cut: { reason: failure.message, seconds: failure.keptSeconds } };
}

/** A take that failed is told; the start of it that still plays is then offered like any take. */
async function failedTake(error: unknown, save: RecordingRoads['save'], report: (outcome: SaveOutcome) => void): Promise<void> {
  report({ kind: 'failed', error });
  if (error instanceof TakeFailure && error.kept) report(cutShort(await saved(error.kept, save), error));
}

/**
 * `finished` is told once the take's file is whole. Where the take's type is known before
 * that, the save asks where it goes at once, while the take is finished; a take that then
 * fails is told when it does, and the start of it that plays goes where the user chose.
 */
export async function stopAndSave(
  recorder: VideoRecorder,
  save: RecordingRoads['save'],
  finished: () => void = () => {},
  report: (outcome: SaveOutcome) => void = () => {},
): Promise<SaveOutcome | null> {
  const stopped = recorder.stop().finally(finished);
  // Handled below, whichever way the save goes.
  stopped.catch(() => undefined);
  const type = (await recorder.type) ?? null;
  if (type !== null) {
    const told: unknown[] = [];
    let cut: TakeFailure | null = null;
    const file = stopped.catch((error: unknown) => {
      told.push(error);
      report({ kind: 'failed', error });
      if (error instanceof TakeFailure && error.kept) {
        cut = error;
        return error.kept;
      }
      throw error;
    });
    // The save finds the failure once the user has answered.
    file.catch(() => undefined);
    const outcome = await saved({ type, file }, save);
    // A failure already told is not told again when the write finds it.
    return outcome.kind === 'failed' && told.includes(outcome.error) ? null : cutShort(outcome, cut);
  }
  let video: VideoFile;
  try {
    video = await stopped;
  } catch (error) {
    if (!(error instanceof TakeFailure && error.kept)) return { kind: 'failed', error };
    await failedTake(error, save, report);
    return null;
  }
  return saved(video, save);
}

export interface RecordingState {
  /** Whether this web view can record. */
  canRecord: boolean;
  /** A take is being finished after the pause: its file is not yet whole. */
  finishing: boolean;
  /** This run's take stopped early: nothing more is recorded until playing stops. */
  cut: boolean;
}

/** Follows playing with the recorder; tells whether this web view can record and whether a take is being finished. */
export function useVideoRecording(
  playing: boolean,
  { record, recordFormat }: Pick<Settings, 'record' | 'recordFormat'>,
  engine: TransportEngine | null,
  onOutcome: (outcome: SaveOutcome) => void,
  roads: RecordingRoads = webViewRecording,
): RecordingState {
  const recorder = useRef<VideoRecorder | null>(null);
  // Read when the effect runs: a new engine or handler alone starts or stops nothing.
  const latest = useRef({ engine, onOutcome, roads });
  latest.current = { engine, onOutcome, roads };
  const [, supportChanged] = useReducer((n: number) => n + 1, 0);
  // Takes still being finished; more than one when a new take was stopped before the last was whole.
  const [finishing, setFinishing] = useReducer((n: number, step: number) => n + step, 0);
  // Read by the effect too: a run whose take stopped early starts no other take.
  const cutRun = useRef(false);
  const [cut, setCutShown] = useReducer((_: boolean, now: boolean) => now, false);
  const setCut = useCallback((now: boolean) => {
    cutRun.current = now;
    setCutShown(now);
  }, []);

  useEffect(() => roads.onSupportChange?.(supportChanged), [roads]);

  // The probe once the sound runs; the tap as soon as recording is on, so the first take loses nothing at its start.
  useEffect(() => {
    if (engine) latest.current.roads.prepare(engine.audioTap?.(), record);
  }, [record, engine]);

  useEffect(() => {
    const { engine: e, onOutcome: report, roads: r } = latest.current;
    if (playing && record && !recorder.current && !cutRun.current && e && r.supported()) {
      try {
        const running = r.start(recordFormat, e.audioStream(), e.audioTap?.());
        recorder.current = running;
        void running.failure.then((error) => {
          if (recorder.current !== running) return;
          recorder.current = null;
          setCut(true);
          void failedTake(error, latest.current.roads.save, (outcome) => latest.current.onOutcome(outcome));
        });
      } catch (error) {
        setCut(true);
        report({ kind: 'failed', error });
      }
    } else if (!playing) {
      setCut(false);
    }
    if (!playing && recorder.current) {
      const running = recorder.current;
      recorder.current = null;
      setFinishing(1);
      void stopAndSave(running, r.save, () => setFinishing(-1), report).then((outcome) => outcome && report(outcome));
    }
  }, [playing, record, recordFormat, setCut]);
  return { canRecord: roads.supported(), finishing: finishing > 0, cut };
}
