import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBuffer, FakeContext, type FakeSource } from '../testing/fake-audio';
import { Sampler, zones, type SampleZone } from './sampler';
import { SynthVoice } from './synth';
import { playClick } from './click';

const loadedZones: SampleZone[] = zones.map((z) => ({ ...z, buffer: new FakeBuffer(8) as unknown as AudioBuffer }));
const sampler = new Sampler(loadedZones);

function setup() {
  const ctx = new FakeContext();
  const dest = ctx.createGain();
  const ended = vi.fn();
  return { ctx, dest, ended, audio: ctx.asAudio(), out: dest as unknown as AudioNode };
}

function sampled(note: number, start: number, end: number, options = {}) {
  const s = setup();
  const handle = sampler.start(s.audio, s.out, 'R', note, start, end, s.ended, options);
  const source = s.ctx.sources[0];
  return { ...s, handle, source, gain: source.gainNode()! };
}

function synth(note: number, start: number, end: number, options = {}) {
  const s = setup();
  const handle = SynthVoice(s.audio, s.out, 'L', note, start, end, s.ended, options);
  const [a, b] = s.ctx.sources;
  return { ...s, handle, oscillators: [a, b] as FakeSource[], gain: a.gainNode()!, filter: s.ctx.filters[0] };
}

describe('Sampler.zoneFor and the playback rate', () => {
  it.each([
    [61, 66, 2 ** (-5 / 12)],
    [108, 90, 2 ** (18 / 12)],
    [0, 60, 1 / 32],
    [60, 60, 1],
    [66, 66, 1],
    [67, 72, 2 ** (-5 / 12)],
    [110, 90, 2 ** (20 / 12)],
    [-4, 60, 2 ** (-64 / 12)],
  ])('note %i plays the %i sample at rate %f', (note, root, rate) => {
    expect(sampler.zoneFor(note).root).toBe(root);
    const v = sampled(note, 1, 2);
    expect(v.source.playbackRate.value).toBeCloseTo(rate, 4);
    expect(v.source.buffer).toBe(sampler.zoneFor(note).buffer);
  });

  it.each([
    [2, 1.00116],
    [14, 1.00812],
    [-14, 1 / 1.00812],
  ])('a reed detuned by %i cents scales the rate by %f', (cents, factor) => {
    expect(sampled(72, 1, 2, { detune: cents }).source.playbackRate.value).toBeCloseTo(factor, 5);
  });

  it('a zone tune correction adds to the detune', () => {
    const tuned = new Sampler([{ ...loadedZones[0], low: 0, high: 127, tune: 10 }]);
    const s = setup();
    tuned.start(s.audio, s.out, 'R', 60, 0, 1, s.ended, { detune: 2 });
    expect(s.ctx.sources[0].playbackRate.value).toBeCloseTo(2 ** (12 / 1200), 6);
  });
});

describe('sampled voice envelope', () => {
  it('rises to 0.6 × level in 0.01 s, holds to the end, releases in 0.12 s', () => {
    const { gain, source } = sampled(72, 1, 2, { level: 0.5 });
    expect(gain.gain.valueAt(0.5)).toBe(0);
    expect(gain.gain.valueAt(1)).toBe(0);
    expect(gain.gain.valueAt(1.005)).toBeCloseTo(0.15, 6);
    expect(gain.gain.valueAt(1.01)).toBeCloseTo(0.3, 6);
    expect(gain.gain.valueAt(2)).toBeCloseTo(0.3, 6);
    expect(gain.gain.valueAt(2.06)).toBeCloseTo(0.15, 6);
    expect(gain.gain.valueAt(2.12)).toBe(0);
    expect(source.startTime).toBe(1);
    expect(source.stopTime).toBeCloseTo(2.13, 9);
  });

  it('loops the sustained middle for as long as the note is held', () => {
    const { source, gain } = sampled(100, 0, 30);
    expect(source.loop).toBe(true);
    expect([source.loopStart, source.loopEnd]).toEqual([0.15488, 1.1244]);
    expect(gain.gain.valueAt(29.9)).toBeCloseTo(0.6, 6);
    expect(source.stopTime).toBeCloseTo(30.13, 9);
  });

  it.each([
    ['end before the attack is over', 1.005],
    ['end before the start', 0.5],
  ])('a note with its %s still peaks and then releases', (_label, end) => {
    const { gain, source } = sampled(60, 1, end);
    expect(gain.gain.valueAt(1.01)).toBeCloseTo(0.6, 6);
    expect(gain.gain.valueAt(1.13)).toBe(0);
    expect(source.stopTime).toBeCloseTo(1.14, 9);
  });

  it('stop cuts the voice to 0 in 0.02 s and stops its source 0.03 s later', () => {
    const { ctx, gain, source, handle } = sampled(60, 1, 5);
    ctx.advanceTo(2);
    handle.stop(2);
    expect(gain.gain.valueAt(2)).toBeCloseTo(0.6, 6);
    expect(gain.gain.valueAt(2.01)).toBeCloseTo(0.3, 6);
    expect(gain.gain.valueAt(2.02)).toBe(0);
    expect(gain.gain.valueAt(4)).toBe(0);
    expect(source.stopTime).toBeCloseTo(2.03, 9);
  });

  it('stop during the attack holds the value reached and fades from there', () => {
    const { gain, handle } = sampled(60, 1, 5);
    handle.stop(1.005);
    expect(gain.gain.valueAt(1.005)).toBeCloseTo(0.3, 6);
    expect(gain.gain.valueAt(1.025)).toBe(0);
  });

  it('stop holds the value reached also where the context has no cancel-and-hold', () => {
    const { ctx, gain, handle } = sampled(60, 1, 5);
    (gain.gain as { cancelAndHoldAtTime?: unknown }).cancelAndHoldAtTime = undefined;
    ctx.advanceTo(1.005);
    handle.stop(1.005);
    expect(gain.gain.valueAt(1.005)).toBeCloseTo(0.3, 6);
    expect(gain.gain.valueAt(1.015)).toBeCloseTo(0.15, 6);
    expect(gain.gain.valueAt(1.025)).toBe(0);
  });

  it('stopping a voice that has not begun keeps it silent', () => {
    const { ctx, gain, source, handle } = sampled(60, 1, 5);
    handle.stop(0.99);
    for (const t of [1, 1.01, 1.02, 3]) expect(gain.gain.valueAt(t)).toBe(0);
    expect(source.stopTime).toBeCloseTo(1.02, 9);
    ctx.advanceTo(1.5);
    expect(source.ended).toBe(true);
  });

  it('ends by disconnecting its gain and telling the caller, also after repeated stops', () => {
    const { ctx, gain, handle, ended } = sampled(60, 1, 2);
    ctx.advanceTo(2.2);
    expect(gain.disconnected).toBe(true);
    expect(ended).toHaveBeenCalledOnce();
    expect(ended).toHaveBeenCalledWith(handle);
    expect(() => { handle.stop(3); handle.stop(3.1); }).not.toThrow();
    expect(handle.hand).toBe('R');
  });
});

describe('Sampler.load', () => {
  afterEach(() => vi.unstubAllGlobals());

  function serve(status: (url: string) => number, body: (url: string) => string = () => '2.5') {
    const fetch = vi.fn(async (url: string) => new Response(body(url), { status: status(url) }));
    vi.stubGlobal('fetch', fetch);
    return fetch;
  }

  it('fetches and decodes the six samples at once, keeping table order', async () => {
    const fetch = serve(() => 200, (url) => (url.includes('-90') ? '1.13' : '8'));
    const ctx = new FakeContext();
    const s = await Sampler.load(ctx.asAudio());
    expect(fetch).toHaveBeenCalledTimes(6);
    expect(s.zones.map((z) => z.root)).toEqual([60, 66, 72, 78, 84, 90]);
    expect(s.zones.map((z) => (z.buffer as unknown as FakeBuffer).duration)).toEqual([8, 8, 8, 8, 8, 1.13]);
    expect(zones.every((z) => z.buffer === undefined)).toBe(true);
  });

  it.each([
    ['a 404 for one sample', (url: string) => (url.includes('-78') ? 404 : 200), () => '2'],
    ['a server error', () => 500, () => '2'],
    ['one sample that does not decode', () => 200, (url: string) => (url.includes('-60') ? 'garbage' : '2')],
  ])('fails as a whole on %s', async (_label, status, body) => {
    serve(status, body);
    await expect(Sampler.load(new FakeContext().asAudio())).rejects.toBeDefined();
  });

  it('fails when the network refuses', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('offline'); }));
    await expect(Sampler.load(new FakeContext().asAudio())).rejects.toThrow('offline');
  });

  it('names the six sample assets', () => {
    expect(zones.map((z) => z.url.split('/').pop())).toEqual([60, 66, 72, 78, 84, 90].map((r) => `accordion-${r}.flac`));
  });
});

describe('SynthVoice', () => {
  it.each([
    [69, 440, 2640],
    [57, 220, 1320],
    [90, 1479.98, 8879.9],
    [91, 1567.98, 9000],
    [108, 4186.01, 9000],
  ])('note %i sounds at %f Hz with cut-off %f Hz', (note, f, cutoff) => {
    const v = synth(note, 0, 1);
    for (const o of v.oscillators) {
      expect(o.type).toBe('sawtooth');
      expect(o.frequency.value).toBeCloseTo(f, 1);
    }
    expect(v.oscillators.map((o) => o.detune.value)).toEqual([-6, 6]);
    expect(v.filter.type).toBe('lowpass');
    expect(v.filter.frequency.value).toBeCloseTo(cutoff, 0);
    expect(v.filter.Q.value).toBe(0.7);
  });

  it('applies the reed detune to its frequency', () => {
    expect(synth(69, 0, 1, { detune: 100 }).oscillators[0].frequency.value).toBeCloseTo(466.164, 2);
  });

  it('rises to 0.09 × level in 0.012 s and releases in 0.06 s', () => {
    const { gain, oscillators } = synth(60, 1, 2, { level: 2 });
    expect(gain.gain.valueAt(1)).toBe(0);
    expect(gain.gain.valueAt(1.012)).toBeCloseTo(0.18, 6);
    expect(gain.gain.valueAt(2)).toBeCloseTo(0.18, 6);
    expect(gain.gain.valueAt(2.06)).toBe(0);
    for (const o of oscillators) {
      expect(o.startTime).toBe(1);
      expect(o.stopTime).toBeCloseTo(2.07, 9);
    }
  });

  it('a note shorter than its attack ends 0.072 s after its start, oscillators at 0.082 s', () => {
    const { gain, oscillators } = synth(60, 1, 1);
    expect(gain.gain.valueAt(1.012)).toBeCloseTo(0.09, 6);
    expect(gain.gain.valueAt(1.072)).toBe(0);
    expect(oscillators[1].stopTime).toBeCloseTo(1.082, 9);
  });

  it('stop fades in 0.02 s and stops both oscillators 0.03 s later; a second stop is harmless', () => {
    const { ctx, gain, oscillators, handle, ended } = synth(60, 1, 5);
    handle.stop(2);
    expect(gain.gain.valueAt(2.02)).toBe(0);
    for (const o of oscillators) expect(o.stopTime).toBeCloseTo(2.03, 9);
    ctx.advanceTo(2.1);
    expect(() => handle.stop(2.5)).not.toThrow();
    expect(gain.disconnected).toBe(true);
    expect(ended).toHaveBeenCalledOnce();
    expect(ended).toHaveBeenCalledWith(handle);
  });
});

describe('playClick', () => {
  it.each([
    [true, 1760, 0.5],
    [false, 1320, 0.32],
  ])('accented %s: %i Hz peaking at %f, gone within 60 ms', (accented, freq, peak) => {
    const { ctx, audio, out } = setup();
    playClick(audio, out, 2, accented);
    const osc = ctx.sources[0];
    const gain = osc.gainNode()!;
    expect(osc.type).toBe('triangle');
    expect(osc.frequency.value).toBe(freq);
    expect(gain.gain.valueAt(2)).toBe(0);
    expect(gain.gain.valueAt(2.002)).toBeCloseTo(peak, 9);
    expect(gain.gain.valueAt(2.05)).toBeCloseTo(0.001, 9);
    expect([osc.startTime, osc.stopTime]).toEqual([2, 2.06]);
    ctx.advanceTo(2.06);
    expect(gain.disconnected).toBe(true);
  });

  it('its stop function silences a pending click at once, and may be called again', () => {
    const { ctx, audio, out } = setup();
    ctx.advanceTo(1);
    const stop = playClick(audio, out, 1.5, true);
    stop();
    expect(ctx.sources[0].span()).toBeNull();
    ctx.advanceTo(1.2);
    expect(() => stop()).not.toThrow();
  });
});
