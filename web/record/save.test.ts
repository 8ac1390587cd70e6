// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { downloadRevokeMs, saveVideo } from './save';
import type { ShellInvoke } from './save';
import type { ShellUpload } from '../platform';
import type { VideoFile } from './formats';

const at = new Date('2026-03-05T14:07:09Z');
const video = (type = 'video/mp4;codecs=avc1,mp4a.40.2') => new Blob([new Uint8Array([0, 1, 2, 250, 255])], { type });

/** A shell whose save dialog answers `answer`; it keeps every command. */
function shell(answer: unknown) {
  const calls: { command: string; args: unknown; options: unknown }[] = [];
  const invoke: ShellInvoke = async (command, args, options) => {
    calls.push({ command, args, options });
    return command === 'plugin:dialog|save' ? answer : null;
  };
  return { calls, invoke };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('saving in the shell', () => {
  it.each([
    ['video/mp4;codecs=avc1,mp4a.40.2', 'Brevino 2026-03-05 14-07-09.mp4', 'mp4'],
    ['video/webm;codecs=vp9,opus', 'Brevino 2026-03-05 14-07-09.webm', 'webm'],
  ])('%s: the dialog is offered %s', async (type, name, ext) => {
    const s = shell(null);
    await saveVideo(video(type), s.invoke, at);
    expect(s.calls[0]).toEqual({
      command: 'plugin:dialog|save',
      args: { options: { defaultPath: name, filters: [{ name: 'Video', extensions: [ext] }] } },
      options: undefined,
    });
  });

  it.each([null, undefined])('a cancelled dialog (%s) writes nothing', async (answer) => {
    const s = shell(answer);
    await expect(saveVideo(video(), s.invoke, at)).resolves.toBeNull();
    expect(s.calls.map((c) => c.command)).toEqual(['plugin:dialog|save']);
  });

  it.each([
    ['/home/ana/Videos/Brevino 2026-03-05 14-07-09.mp4', '%2Fhome%2Fana%2FVideos%2FBrevino%202026-03-05%2014-07-09.mp4'],
    ['/tmp/Ωδή #1 & 100%.mp4', '%2Ftmp%2F%CE%A9%CE%B4%CE%AE%20%231%20%26%20100%25.mp4'],
  ])('the chosen path %s goes URI-encoded in the header, the bytes whole as the body', async (path, header) => {
    const s = shell(path);
    await expect(saveVideo(video(), s.invoke, at)).resolves.toBe(path);
    const write = s.calls[1];
    expect(write.command).toBe('plugin:fs|write_file');
    expect(write.args).toBeInstanceOf(Blob);
    expect([...new Uint8Array(await (write.args as Blob).arrayBuffer())]).toEqual([0, 1, 2, 250, 255]);
    expect(write.options).toEqual({ headers: { path: header, options: '{}' } });
  });

  it("a take's own bytes are the body as they are, not copied into a Blob first", async () => {
    const s = shell('/tmp/take.mp4');
    const bytes = new Uint8Array([9, 8, 7]);
    await expect(saveVideo({ type: 'video/mp4;codecs=avc1,mp4a.40.2', bytes }, s.invoke, at)).resolves.toBe('/tmp/take.mp4');
    expect(s.calls[0].args).toMatchObject({ options: { defaultPath: 'Brevino 2026-03-05 14-07-09.mp4' } });
    expect(s.calls[1].args).toBe(bytes);
  });

  describe('a take the shell holds already', () => {
    const streamed = () => {
      const log: string[] = [];
      const upload: ShellUpload = {
        write: async () => {},
        end: (n) => void log.push(`end ${n}`),
        drop: async () => void log.push('drop'),
      };
      return { log, upload, video: { type: 'video/mp4;codecs=avc1,mp4a.40.2', upload, length: 9 } };
    };

    it('is written by naming its upload: no bytes go again', async () => {
      const s = shell('/tmp/take.mp4');
      const t = streamed();
      await expect(saveVideo(t.video, s.invoke, at)).resolves.toBe('/tmp/take.mp4');
      expect(s.calls[1]).toEqual({
        command: 'plugin:fs|write_file',
        args: t.upload,
        options: { headers: { path: '%2Ftmp%2Ftake.mp4', options: '{}' } },
      });
      expect(t.log).toEqual([]);
    });

    it.each([
      ['cancelled', null, null],
      ['failed', new Error('no portal'), 'no portal'],
    ])('a dialog that is %s releases it', async (_what, answer, failure) => {
      const t = streamed();
      const invoke: ShellInvoke = async () => {
        if (answer instanceof Error) throw answer;
        return answer;
      };
      const saving = saveVideo(t.video, invoke, at);
      if (failure) await expect(saving).rejects.toThrow(failure);
      else await expect(saving).resolves.toBeNull();
      expect(t.log).toEqual(['drop']);
    });
  });

  describe('a take still being finished', () => {
    /** A take the shell holds, whole once `finish` is called; the commands and the upload's steps in one log. */
    const finishing = (answer: unknown) => {
      const log: string[] = [];
      const upload: ShellUpload = { write: async () => {}, end: () => {}, drop: async () => void log.push('drop') };
      let finish: (ok: boolean) => void = () => {};
      const file = new Promise<VideoFile>((resolve, reject) => {
        finish = (ok) => {
          log.push('whole');
          if (ok) resolve({ type: 'video/mp4;codecs=avc1,mp4a.40.2', upload, length: 9 });
          else reject(new Error('No space left on device'));
        };
      });
      const invoke: ShellInvoke = async (command) => {
        log.push(command);
        return command === 'plugin:dialog|save' ? answer : null;
      };
      const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
      return { log, invoke, finish, flush, video: { type: 'video/mp4;codecs=avc1,mp4a.40.2', file } };
    };

    it('is asked about at once, with its name, and written once it is whole', async () => {
      const t = finishing('/tmp/take.mp4');
      const saving = saveVideo(t.video, t.invoke, at);
      await t.flush();
      expect(t.log).toEqual(['plugin:dialog|save']);
      t.finish(true);
      await expect(saving).resolves.toBe('/tmp/take.mp4');
      expect(t.log).toEqual(['plugin:dialog|save', 'whole', 'plugin:fs|write_file']);
    });

    it('cancelled, it is told at once and let go once it is whole', async () => {
      const t = finishing(null);
      await expect(saveVideo(t.video, t.invoke, at)).resolves.toBeNull();
      expect(t.log).toEqual(['plugin:dialog|save']);
      t.finish(true);
      await t.flush();
      expect(t.log).toEqual(['plugin:dialog|save', 'whole', 'drop']);
    });

    it('one that fails after the dialog answered writes nothing and rejects with its error', async () => {
      const t = finishing('/tmp/take.mp4');
      const saving = saveVideo(t.video, t.invoke, at);
      await t.flush();
      t.finish(false);
      await expect(saving).rejects.toThrow('No space left on device');
      expect(t.log).toEqual(['plugin:dialog|save', 'whole']);
    });

    it('in a browser it is awaited before the picker is asked', async () => {
      const t = finishing(null);
      const blob = video();
      const asked: string[] = [];
      const win = Object.assign(Object.create(window), {
        document,
        showSaveFilePicker: async () => (asked.push(t.log.join()), { name: 'mine.mp4', createWritable: async () => ({ write: async () => {}, close: async () => {} }) }),
      });
      const saving = saveVideo({ type: blob.type, file: new Promise<VideoFile>((resolve) => setTimeout(() => (t.log.push('whole'), resolve(blob)), 5)) }, null, at, win);
      await expect(saving).resolves.toBe('mine.mp4');
      expect(asked).toEqual(['whole']);
    });
  });

  it.each([
    ['the dialog', 'plugin:dialog|save'],
    ['the write', 'plugin:fs|write_file'],
  ])('a failure of %s rejects', async (_what, failing) => {
    const invoke: ShellInvoke = async (command) => {
      if (command === failing) throw new Error('forbidden path');
      return '/tmp/x.mp4';
    };
    await expect(saveVideo(video(), invoke, at)).rejects.toThrow('forbidden path');
  });
});

describe('saving in a browser', () => {
  type PickerWindow = NonNullable<Parameters<typeof saveVideo>[3]> & { showSaveFilePicker: ReturnType<typeof vi.fn> };
  const pickerWindow = (pick: () => Promise<unknown>): PickerWindow =>
    Object.assign(Object.create(window), { document, showSaveFilePicker: vi.fn(pick) });

  it('the picker is asked with the name and the container type, and the blob written', async () => {
    const written: unknown[] = [];
    const win = pickerWindow(async () => ({
      name: 'mine.webm',
      createWritable: async () => ({ write: async (b: Blob) => void written.push(b), close: async () => void written.push('closed') }),
    }));
    const blob = video('video/webm;codecs=vp8,opus');
    await expect(saveVideo(blob, null, at, win)).resolves.toBe('mine.webm');
    expect(win.showSaveFilePicker).toHaveBeenCalledWith({
      suggestedName: 'Brevino 2026-03-05 14-07-09.webm',
      types: [{ description: 'Video', accept: { 'video/webm': ['.webm'] } }],
    });
    expect(written).toEqual([blob, 'closed']);
  });

  it.each([
    ['AbortError', 'resolves none', null],
    ['NotAllowedError', 'rejects', 'NotAllowedError'],
  ])('a picker failing with %s %s', async (name, _what, rejected) => {
    const win = pickerWindow(() => Promise.reject(Object.assign(new Error('no'), { name })));
    const outcome = saveVideo(video(), null, at, win);
    if (rejected) await expect(outcome).rejects.toMatchObject({ name: rejected });
    else await expect(outcome).resolves.toBeNull();
  });

  it('without a picker a download link is clicked and its address revoked 5000 ms later', async () => {
    vi.useFakeTimers();
    const create = vi.fn(() => 'blob:brevino/1');
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const clicked: { href: string; download: string; attached: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, attached: this.isConnected });
    });
    const win = Object.assign(Object.create(window), { document, showSaveFilePicker: undefined });
    await expect(saveVideo(video(), null, at, win)).resolves.toBe('Brevino 2026-03-05 14-07-09.mp4');
    expect(clicked).toEqual([{ href: 'blob:brevino/1', download: 'Brevino 2026-03-05 14-07-09.mp4', attached: true }]);
    expect(document.querySelector('a')).toBeNull();
    vi.advanceTimersByTime(downloadRevokeMs - 1);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:brevino/1');
  });
});
