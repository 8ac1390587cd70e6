// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { buildPlan } from '../plan';
import { doc as planDoc, event, score } from '../testing/plan-fixtures';
import type { SongDocument } from '../package';
import { manifest } from '../testing/package-fixtures';
import { composeStage, stageLayout, zoomFrame } from '../draw';
import { FakeContext, asContext, installFakeCanvasContexts } from '../testing/fake-context';
import { Stage, editorAspect, idleStopMs, lookOf, normaliseZoomArea, redrawKey } from './stage';
import type { Look, StageProps, ZoomArea } from './stage';
import { defaultSettings } from './settings';

vi.mock('../draw', async (original) => {
  const real = await original<typeof import('../draw')>();
  return { ...real, composeStage: vi.fn(real.composeStage) };
});
// A recording's target, when a test makes one; the frames it is asked for are counted.
const recording = vi.hoisted(() => ({ target: null as unknown, requested: [] as unknown[] }));
vi.mock('../record', async (original) => ({
  ...(await original<typeof import('../record')>()),
  currentRecordingTarget: () => recording.target,
  requestVideoFrame: (canvas: unknown) => recording.requested.push(canvas),
}));
vi.mock('../platform', async (original) => ({
  ...(await original<typeof import('../platform')>()),
  usableScreenSize: () => ({ w: 1920, h: 1080 }),
}));

const drawn = vi.mocked(composeStage);

const planned = planDoc(score({ events: [event('R', 0, 'R-r3-c7', { pitches: [60] })] }), 4 * 3840);
const doc: SongDocument = { manifest: manifest(), instrument: planned.instrument, score: planned.score };
const plan = buildPlan(doc);

// Frames run only when the test asks.
let queued: FrameRequestCallback[] = [];
let clock = 0;
function frames(n = 1) {
  for (let i = 0; i < n; i++) {
    const run = queued;
    queued = [];
    clock += 16.7;
    act(() => run.forEach((f) => f(clock)));
  }
}

const size = { width: 1200, height: 600 };
let fontsReady: () => void = () => {};

beforeAll(() => {
  installFakeCanvasContexts();
  HTMLElement.prototype.getBoundingClientRect = function () {
    return { x: 0, y: 0, left: 0, top: 0, right: size.width, bottom: size.height, ...size, toJSON() {} } as DOMRect;
  };
});
beforeEach(() => {
  queued = [];
  drawn.mockClear();
  recording.target = null;
  recording.requested = [];
  vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => {
    queued.push(f);
    return queued.length;
  });
  vi.stubGlobal('cancelAnimationFrame', () => {
    queued = [];
  });
  Object.defineProperty(document, 'fonts', {
    configurable: true,
    value: { ready: new Promise<void>((resolve) => (fontsReady = resolve)) },
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

/** A transport standing at `at`, and one that plays on from 0 by 16 ms a frame. */
const still = (at: number) => ({ position: () => at, isPlaying: () => false });
const playingOn = () => {
  let t = 0;
  return { position: () => (t += 0.016), isPlaying: () => true };
};

const baseLook: Look = lookOf(defaultSettings, { staff: false, caption: null, zoom: null });

function props(more: Partial<StageProps> = {}, look: Partial<Look> = {}): StageProps {
  return {
    doc,
    plan,
    transport: still(0),
    look: { ...baseLook, ...look },
    recordStaff: false,
    chosen: null,
    selecting: false,
    onZoomArea: () => {},
    onFrame: () => {},
    ...more,
  };
}

describe('normaliseZoomArea', () => {
  const box = { x: 0, y: 0, w: 1000, h: 400 };
  it.each([
    // area, aspect, normalised
    [{ x: 0.5, y: 0.5, w: 0.4 }, 2, { x: 0.5, y: 0.5, w: 0.4 }],
    [{ x: 0.5, y: 0.5, w: 0.05 }, 2, { x: 0.5, y: 0.5, w: 0.12 }],
    // The box height allows at most 400 × 2 / 1000 = 0.8.
    [{ x: 0.5, y: 0.5, w: 1 }, 2, { x: 0.5, y: 0.5, w: 0.8 }],
    // The centre keeps the frame inside: half width 0.2, half height (0.4 × 1000 / 2) / 400 / 2 = 0.25.
    [{ x: 0, y: 1, w: 0.4 }, 2, { x: 0.2, y: 0.75, w: 0.4 }],
    // A bound below 0.12 gives 0.12.
    [{ x: 0.5, y: 0.5, w: 0.5 }, 0.2, { x: 0.5, y: 0.5, w: 0.12 }],
  ])('%j at aspect %d → %j', (area, aspect, want) => {
    const n = normaliseZoomArea(area, box, aspect);
    for (const k of ['x', 'y', 'w'] as const) expect(n[k]).toBeCloseTo(want[k], 9);
  });
});

describe('redrawKey', () => {
  const look = baseLook;
  const base = { now: 1.5, width: 800, height: 600, dpr: 2, look };
  it('changes with every input that is drawn', () => {
    const key = redrawKey(base);
    const variants = [
      { ...base, now: 1.51 },
      { ...base, width: 801 },
      { ...base, dpr: 1 },
      { ...base, look: { ...look, labels: 'finger' } },
      { ...base, look: { ...look, hidden: { R: true, L: false } } },
      { ...base, look: { ...look, hidden: { R: false, L: true } } },
      { ...base, look: { ...look, caption: { title: 'T', site: '' } } },
      { ...base, look: { ...look, caption: { title: '', site: 'T' } } },
      { ...base, look: { ...look, zoom: { x: 0.5, y: 0.5, w: 0.4 } } },
    ];
    const keys = variants.map(redrawKey);
    expect(new Set([key, ...keys]).size).toBe(variants.length + 1);
    expect(redrawKey({ ...base, look: { ...look } })).toBe(key);
  });
});

describe('editorAspect', () => {
  it('is the shape of the instrument area at the usable screen size, with the recorded staff and no zoom', () => {
    const p = props({}, { zoom: { x: 0.1, y: 0.1, w: 0.2 } });
    const { area } = stageLayout(1920, 1080, {
      doc, plan, notation: null, compact: false, link: false,
      look: { ...p.look, caption: null, zoom: null, staff: false },
    });
    expect(editorAspect(p)).toBeCloseTo(area!.w / area!.h, 9);
  });
  it('is none when the screen has no room for an instrument area', () => {
    expect(editorAspect(props(), { w: 60, h: 60 })).toBeNull();
  });
});

describe('the frame loop', () => {
  it('draws once while paused and unchanged, reporting every frame', () => {
    const onFrame = vi.fn();
    render(<Stage {...props({ onFrame })} />);
    frames(5);
    expect(drawn).toHaveBeenCalledTimes(1);
    expect(onFrame).toHaveBeenCalledTimes(5);
    expect(onFrame).toHaveBeenLastCalledWith(0, 'ready');
  });

  // Frames of 16.7 ms: the loop stops at the first frame idleStopMs after the last change.
  const idleFrames = Math.ceil(idleStopMs / 16.7) + 1;

  it('stops once nothing has changed for a while, having reported the resting position', () => {
    const onFrame = vi.fn();
    render(<Stage {...props({ onFrame, transport: still(2.5) })} />);
    frames(idleFrames);
    expect(queued).toHaveLength(0);
    const reports = onFrame.mock.calls.length;
    expect(reports).toBeGreaterThanOrEqual(idleStopMs / 16.7);
    frames(10);
    expect(onFrame).toHaveBeenCalledTimes(reports);
    expect(onFrame).toHaveBeenLastCalledWith(2.5, 'ready');
    expect(drawn).toHaveBeenCalledTimes(1);
  });

  it('runs on while playing or recording though the picture stands still', () => {
    let playing = true;
    const transport = { position: () => 1, isPlaying: () => playing };
    render(<Stage {...props({ transport })} />);
    frames(3 * idleFrames);
    expect(queued).toHaveLength(1);
    playing = false;
    recording.target = { format: 'landscape', scale: 2, width: 960, height: 540, scene: () => {} };
    frames(3 * idleFrames);
    expect(queued).toHaveLength(1);
    recording.target = null;
    frames(idleFrames);
    expect(queued).toHaveLength(0);
    // One drawing: the picture stood still throughout.
    expect(drawn).toHaveBeenCalledTimes(1);
  });

  it('a paused stage whose position moves by itself (the pause taking effect) draws it before stopping', () => {
    let at = 3;
    let playing = true;
    const onFrame = vi.fn();
    render(<Stage {...props({ onFrame, transport: { position: () => at, isPlaying: () => playing } })} />);
    frames(2);
    playing = false;
    at = 3.2;
    frames(idleFrames + 2);
    expect(queued).toHaveLength(0);
    expect(drawn).toHaveBeenCalledTimes(2);
    expect(drawn.mock.calls[1][3]).toBe(3.2);
    expect(onFrame).toHaveBeenLastCalledWith(3.2, 'ready');
  });

  // What wakes a stopped loop, and whether the woken frames draw.
  type Waker = (s: { rerender(p: StageProps): void; transport: { at: number; playing: boolean }; seek(): void; base: StageProps }) => void | Promise<void>;
  it.each<[string, Waker, number]>([
    ['a new look (label style)', (s) => s.rerender({ ...s.base, look: { ...s.base.look, labels: 'finger' } }), 1],
    ['a caption typed', (s) => s.rerender({ ...s.base, look: { ...s.base.look, caption: { title: 'W', site: '' } } }), 1],
    ['a zoom applied', (s) => s.rerender({ ...s.base, look: { ...s.base.look, zoom: { x: 0.4, y: 0.5, w: 0.3 } } }), 1],
    ['the recorded staff switched (a render, nothing on the screen changes)', (s) => s.rerender({ ...s.base, recordStaff: true }), 0],
    ['the stage uncovered', (s) => s.rerender({ ...s.base, covered: false }), 1],
    ['a seek while stopped', (s) => {
      s.transport.at = 7;
      s.seek();
    }, 1],
    ['play (a render with the engine playing)', (s) => {
      s.transport.playing = true;
      s.rerender({ ...s.base });
    }, 0],
    ['a window resize', () => {
      size.width = 1000;
      window.dispatchEvent(new Event('resize'));
    }, 1],
    ['the fonts ready', async () => {
      await act(async () => {
        fontsReady();
        await Promise.resolve();
      });
    }, 1],
  ])('%s starts the stopped loop again, which draws %i more time(s) and stops again when idle', async (_what, change, draws) => {
    const transport = { at: 2, playing: false };
    const engine = { position: () => transport.at, isPlaying: () => transport.playing };
    let seekListener = () => {};
    const moved = (wake: () => void) => {
      seekListener = wake;
      return () => {};
    };
    const covered = _what.includes('uncovered');
    const base = props({ transport: engine, moved, covered });
    const view = render(<Stage {...base} />);
    // The music font's load settles (at once here) before the loop is left to stop.
    await act(async () => {});
    frames(idleFrames);
    expect(queued).toHaveLength(0);
    const before = drawn.mock.calls.length;
    try {
      await change({ rerender: (p) => view.rerender(<Stage {...p} />), transport, seek: () => seekListener(), base });
      expect(queued).toHaveLength(1);
      frames(idleFrames);
      expect(drawn.mock.calls.length - before).toBe(draws);
      if (!transport.playing) expect(queued).toHaveLength(0);
      else {
        frames(3 * idleFrames);
        expect(queued).toHaveLength(1);
      }
    } finally {
      size.width = 1200;
    }
  });

  it('a changed label style while paused redraws once, without restarting the loop', () => {
    const view = render(<Stage {...props()} />);
    frames(2);
    view.rerender(<Stage {...props({}, { labels: 'finger' })} />);
    frames(3);
    expect(drawn).toHaveBeenCalledTimes(2);
    expect(queued).toHaveLength(1);
  });

  it('redraws every frame while the heard time moves', () => {
    render(<Stage {...props({ transport: playingOn() })} />);
    frames(4);
    expect(drawn).toHaveBeenCalledTimes(1 + 4);
  });

  it('draws the stage as it mounts, before any frame, so that a play at once finds its pictures built', () => {
    const onFrame = vi.fn();
    render(<Stage {...props({ transport: playingOn(), onFrame })} />);
    expect(drawn).toHaveBeenCalledTimes(1);
    expect(onFrame).not.toHaveBeenCalled();
  });

  it('a covered stage is not drawn while the time moves and the caption changes, reports every frame, and is drawn once uncovered', () => {
    let t = 0;
    let moving = true;
    const onFrame = vi.fn();
    const transport = { position: () => (moving ? (t += 0.016) : t), isPlaying: () => moving };
    const view = render(<Stage {...props({ transport, onFrame, covered: true })} />);
    frames(3);
    view.rerender(<Stage {...props({ transport, onFrame, covered: true }, { caption: { title: 'Waltz', site: 'a.example' } })} />);
    frames(3);
    expect(drawn).not.toHaveBeenCalled();
    expect(onFrame).toHaveBeenCalledTimes(6);
    moving = false;
    view.rerender(<Stage {...props({ transport, onFrame, covered: false }, { caption: { title: 'Waltz', site: 'a.example' } })} />);
    frames(3);
    expect(drawn).toHaveBeenCalledTimes(1);
  });

  it('redraws once when the fonts are ready after the first frame', async () => {
    render(<Stage {...props()} />);
    frames(2);
    await act(async () => {
      fontsReady();
      await Promise.resolve();
    });
    frames(3);
    expect(drawn).toHaveBeenCalledTimes(2);
  });

  it('sizes the canvas in device pixels and draws in CSS pixels', () => {
    vi.stubGlobal('devicePixelRatio', 2);
    const view = render(<Stage {...props()} />);
    frames(1);
    const canvas = view.container.querySelector('canvas.stage-canvas') as HTMLCanvasElement;
    expect([canvas.width, canvas.height]).toEqual([2400, 1200]);
    expect(drawn.mock.calls[0].slice(1, 3)).toEqual([1200, 600]);
  });
});

describe('the zoom editor', () => {
  function editor(chosen: ZoomArea | null, onZoomArea = vi.fn()) {
    const p = props({ selecting: true, chosen, onZoomArea });
    const view = render(<Stage {...p} />);
    frames(1);
    const layer = view.container.querySelector('.zoom-select') as HTMLElement;
    const inst = stageLayout(1200, 600, { doc, plan, notation: null, compact: false, link: false, look: { ...p.look, zoom: null } }).inst!;
    return { view, layer, onZoomArea, inst, aspect: editorAspect(p)! };
  }
  const frameBox = (el: Element | null) => {
    const s = (el as HTMLElement).style;
    return { x: parseFloat(s.left), y: parseFloat(s.top), w: parseFloat(s.width), h: parseFloat(s.height) };
  };

  it('stores the default area at once when none is stored', () => {
    const { onZoomArea } = editor(null);
    expect(onZoomArea).toHaveBeenCalledWith({ x: 0.5, y: 0.5, w: 0.4 });
  });

  it('shows the stored area, a width below 0.12 as 0.12', () => {
    const { view, inst, aspect, onZoomArea } = editor({ x: 0.5, y: 0.5, w: 0.05 });
    expect(onZoomArea).not.toHaveBeenCalled();
    const f = frameBox(view.container.querySelector('.zoom-frame'));
    const want = zoomFrame(aspect, inst, { x: 0.5, y: 0.5, w: 0.12 });
    expect(f.w).toBeCloseTo(want.w, 6);
    expect(f.x).toBeCloseTo(want.x, 6);
  });

  it('dragging the handle 10 % of the box to the right widens the frame by 20 %', () => {
    const { view, layer, inst, onZoomArea } = editor({ x: 0.5, y: 0.5, w: 0.3 });
    const handle = view.container.querySelector('.zoom-handle')!;
    fireEvent.pointerDown(handle, { clientX: 500, clientY: 300, pointerId: 1 });
    fireEvent.pointerMove(layer, { clientX: 500 + 0.1 * inst.w, clientY: 300, pointerId: 1 });
    fireEvent.pointerUp(layer, { pointerId: 1 });
    expect(onZoomArea).toHaveBeenCalledTimes(1);
    const a = onZoomArea.mock.calls[0][0] as ZoomArea;
    expect(a.w).toBeCloseTo(0.5, 9);
    expect(a.x).toBeCloseTo(0.5, 9);
  });

  it('a move and the release before any render still store the moved area', () => {
    const { view, layer, inst, onZoomArea } = editor({ x: 0.5, y: 0.5, w: 0.3 });
    const handle = view.container.querySelector('.zoom-handle')!;
    act(() => {
      fireEvent.pointerDown(handle, { clientX: 500, clientY: 300, pointerId: 1 });
      fireEvent.pointerMove(layer, { clientX: 500 + 0.05 * inst.w, clientY: 300, pointerId: 1 });
      fireEvent.pointerMove(layer, { clientX: 500 + 0.1 * inst.w, clientY: 300, pointerId: 1 });
      fireEvent.pointerUp(layer, { pointerId: 1 });
    });
    expect(onZoomArea).toHaveBeenCalledTimes(1);
    expect((onZoomArea.mock.calls[0][0] as ZoomArea).w).toBeCloseTo(0.5, 9);
  });

  it('a press outside the frame jumps its centre to the pointer, kept inside the box', () => {
    const { layer, inst, aspect, onZoomArea } = editor({ x: 0.5, y: 0.5, w: 0.3 });
    fireEvent.pointerDown(layer, { clientX: inst.x + 1, clientY: inst.y + inst.h / 2, pointerId: 1 });
    fireEvent.pointerUp(layer, { pointerId: 1 });
    const a = onZoomArea.mock.calls[0][0] as ZoomArea;
    expect(a.x).toBeCloseTo(0.15, 9);
    expect(a.y).toBeCloseTo(0.5, 9);
    expect(a).toEqual(normaliseZoomArea(a, inst, aspect));
  });

  it('a press inside the frame leaves it where it was', () => {
    const { view, layer, onZoomArea } = editor({ x: 0.5, y: 0.5, w: 0.3 });
    const f = frameBox(view.container.querySelector('.zoom-frame'));
    fireEvent.pointerDown(layer, { clientX: f.x + 5, clientY: f.y + 5, pointerId: 1 });
    fireEvent.pointerUp(layer, { pointerId: 1 });
    const a = onZoomArea.mock.calls[0][0] as ZoomArea;
    expect(a.x).toBeCloseTo(0.5, 9);
    expect(a.y).toBeCloseTo(0.5, 9);
  });
});

describe('video frames while recording', () => {
  const targetOf = (format: 'landscape' | 'portrait') => {
    const ctx = asContext(new FakeContext());
    const canvas = document.createElement('canvas');
    const [width, height] = format === 'landscape' ? [960, 540] : [540, 960];
    return { canvas, ctx, format, width, height, scale: 2 };
  };

  it.each([
    ['landscape', 960, 540, false],
    ['portrait', 540, 960, true],
  ] as const)('%s: composed at %i × %i with scale 2, the recorded staff and the link, compact %s', (format, w, h, compact) => {
    const target = targetOf(format);
    recording.target = target;
    render(<Stage {...props({ recordStaff: true }, { staff: false })} />);
    frames(1);
    const call = drawn.mock.calls.find((c) => c[0] === target.ctx)!;
    expect(call.slice(1, 3)).toEqual([w, h]);
    expect(call[5]).toMatchObject({ compact, link: true, look: { staff: true } });
    expect(target.ctx.getTransform().a).toBe(2);
    expect(recording.requested).toEqual([target.canvas]);
  });

  it('on a 60 Hz screen every second frame is a video frame, also while the screen is not redrawn', () => {
    const target = targetOf('landscape');
    recording.target = target;
    render(<Stage {...props()} />);
    frames(10);
    expect(recording.requested).toHaveLength(5);
    expect(drawn.mock.calls.filter((c) => c[0] !== target.ctx)).toHaveLength(1);
  });

  it('without a target nothing is drawn for video', () => {
    render(<Stage {...props()} />);
    frames(4);
    expect(recording.requested).toEqual([]);
  });
});
