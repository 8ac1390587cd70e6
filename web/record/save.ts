// Saving a video: the shell's save dialog and one file write, else a browser's
// save-file picker, else a download link. In the shell the dialog may ask while the
// take is still being finished; the write waits for the whole file.

import type { InvokeArgs, InvokeOptions } from '../platform';
import { baseType, isPendingVideo, isStreamedTake, videoBlob, videoExtension, videoFileName } from './formats';
import type { PendingVideo, VideoFile } from './formats';
import { mark } from './marks';

export const downloadRevokeMs = 5000;

/** The shell's command road; none in a browser. */
export type ShellInvoke = (command: string, args?: InvokeArgs, options?: InvokeOptions) => Promise<unknown>;

interface SaveFilePicker {
  showSaveFilePicker?(options: {
    suggestedName: string;
    types: { description: string; accept: Record<string, string[]> }[];
  }): Promise<{ name: string; createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }> }>;
}

/** Lets go of a video nobody will save: a take the shell holds is dropped there. */
export async function releaseVideo(video: VideoFile): Promise<void> {
  if (isStreamedTake(video)) await video.upload.drop().catch(() => undefined);
}

async function saveInShell(invoke: ShellInvoke, pending: PendingVideo, whole: boolean, name: string, ext: string): Promise<string | null> {
  // Nobody will save it: let it go once it is whole. A take still being finished is not waited for.
  const release = async () => {
    const released = pending.file.then(releaseVideo, () => undefined);
    if (whole) await released;
  };
  // Its failure is the write's, told once the user has answered.
  pending.file.catch(() => undefined);
  let path: unknown;
  try {
    mark('save-asked');
    path = await invoke('plugin:dialog|save', { options: { defaultPath: name, filters: [{ name: 'Video', extensions: [ext] }] } });
    if (path !== null && path !== undefined && typeof path !== 'string') throw new Error('The save dialog gave no path');
  } catch (error) {
    await release();
    throw error;
  }
  if (typeof path !== 'string') {
    await release();
    return null;
  }
  mark('save-chosen');
  const video = await pending.file;
  mark('save-whole');
  // The one body: the take the shell already holds (linked into place), a take's own bytes,
  // or a Blob the bridge reads from its storage a part at a time, so the video is never
  // copied into the page a second time.
  const body = isStreamedTake(video) ? video.upload : video instanceof Blob ? video : video.bytes;
  await invoke('plugin:fs|write_file', body, { headers: { path: encodeURIComponent(path), options: JSON.stringify({}) } });
  mark('save-written');
  return path;
}

async function saveWithPicker(picker: Required<SaveFilePicker>, blob: Blob, name: string, ext: string): Promise<string | null> {
  try {
    const handle = await picker.showSaveFilePicker({
      suggestedName: name,
      types: [{ description: 'Video', accept: { [baseType(blob.type)]: [`.${ext}`] } }],
    });
    const writable = await handle.createWritable();
    await writable.write(blob);
    await writable.close();
    return handle.name;
  } catch (error) {
    if ((error as { name?: unknown } | null)?.name === 'AbortError') return null;
    throw error;
  }
}

function download(blob: Blob, name: string, doc: Document): string {
  const url = URL.createObjectURL(blob);
  const a = doc.createElement('a');
  a.href = url;
  a.download = name;
  doc.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), downloadRevokeMs);
  return name;
}

/**
 * Where the video went (the path, or the file's name in a browser), or none when the user
 * cancelled. A pending video is asked about at once in the shell; elsewhere it is awaited first.
 */
export async function saveVideo(
  video: VideoFile | PendingVideo,
  shell: ShellInvoke | null = null,
  at: Date = new Date(),
  win: Window & SaveFilePicker = window,
): Promise<string | null> {
  const ext = videoExtension(video.type);
  const name = videoFileName(video.type, at);
  if (shell) {
    const pending = isPendingVideo(video);
    return saveInShell(shell, pending ? video : { type: video.type, file: Promise.resolve(video) }, !pending, name, ext);
  }
  const whole = isPendingVideo(video) ? await video.file : video;
  // Only a shell takes a take as it is made.
  if (isStreamedTake(whole)) throw new Error('No shell holds the take');
  if (typeof win.showSaveFilePicker === 'function') return saveWithPicker(win as Required<SaveFilePicker>, videoBlob(whole), name, ext);
  return download(videoBlob(whole), name, win.document);
}
