// The stage canvas: one animation-frame loop per document that draws at the
// heard position whenever something drawn has changed, and the editor of the
// zoom area for full-screen play.

import { useEffect, useLayoutEffect, useReducer, useRef, useState } from 'react';
import type { PointerEvent as ReactPointerEvent, RefObject } from 'react';
import type { SongDocument } from '../package';
import type { PlaybackPlan } from '../plan';
import { leftModeAtTime } from '../plan';
import type { EngravingModel } from '../notation';
import { buildEngraving } from '../notation';
import { composeStage, loadMusicFont, musicFontUrl, sameRect, stageLayout, zoomFrame } from '../draw';
import type { Rect, StageCaption, StageLook, StageParams, ZoomArea } from '../draw';
import { currentRecordingTarget, requestVideoFrame } from '../record';
import type { RecordingTarget } from '../record';
import { isMobile, usableScreenSize } from '../platform';
import type { ChordNotes, Settings } from './settings';

export type { ZoomArea } from '../draw';

/** The area offered when choosing starts without a stored one. */
export const defaultZoomArea: Readonly<ZoomArea> = Object.freeze({ x: 0.5, y: 0.5, w: 0.4 });
export const minZoomWidth = 0.12;
export const videoFrameMs = 1000 / 30;
/** How early an animation frame may take a video frame's slot: frames at least 29.33 ms apart. */
export const videoFrameSlackMs = 4;

/**
 * Whether the animation frame at `t` draws a video frame, and when the next one is due.
 * The slots keep a 30-a-second grid, so one late animation frame does not push every later
 * video frame back; after a stall of more than a slot the grid starts again from the late frame.
 */
export function videoFramePace(t: number, due: number | null): { draw: boolean; due: number | null } {
  if (due !== null && t < due - videoFrameSlackMs) return { draw: false, due };
  return { draw: true, due: due === null || t > due + videoFrameMs ? t + videoFrameMs : due + videoFrameMs };
}

type LookSetting = 'view' | 'labels' | 'octaves' | 'names' | 'chords' | 'chordNotes' | 'hidden' | 'lanes' | 'duplicates';

/** What the stage draws with, the stored settings among it in their own types. */
export type Look = Omit<StageLook, LookSetting> & Readonly<Pick<Settings, LookSetting>>;

/** What the screen decides beside the stored settings. */
export interface LookOnScreen {
  /** The staff strip on the screen. */
  staff: boolean;
  caption: StageCaption | null;
  zoom: ZoomArea | null;
}

/** The look from the settings and what the screen decides. */
export function lookOf(s: Settings, screen: LookOnScreen): Look {
  return {
    view: s.view,
    labels: s.labels,
    octaves: s.octaves,
    names: s.names,
    chords: s.chords,
    chordNotes: s.chordNotes,
    hidden: s.hidden,
    lanes: s.lanes,
    duplicates: s.duplicates,
    ...screen,
  };
}

/** What the stage follows of the engine. */
export interface StageTransport {
  position(): number;
  /** While playing (the count-in too) the position moves by itself, and the loop keeps running. */
  isPlaying(): boolean;
}

export interface StageProps {
  doc: SongDocument;
  plan: PlaybackPlan;
  transport: StageTransport;
  /** Calls back when the transport moved without playing (a seek): the stopped loop starts again. */
  moved?: (wake: () => void) => () => void;
  look: Look;
  /** The staff strip in video frames and in the full-screen layout. */
  recordStaff: boolean;
  chosen: ZoomArea | null;
  selecting: boolean;
  /** A full-window overlay (the settings panel, a dialog) hides the stage: the screen is not drawn. */
  covered?: boolean;
  onZoomArea(area: ZoomArea | null): void;
  onFrame(now: number, leftMode: string): void;
}

export interface RedrawInputs {
  now: number;
  width: number;
  height: number;
  dpr: number;
  look: StageLook;
}

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

/** Everything of the look that is drawn, as one text: equal keys draw equal pictures. */
export function lookKey(look: StageLook): string {
  return [
    look.labels, look.octaves, look.names, look.chords, look.chordNotes, look.view,
    look.hidden.R, look.hidden.L, look.lanes, look.duplicates, look.staff,
    look.caption?.title, look.caption?.site, look.zoom?.x, look.zoom?.y, look.zoom?.w,
  ].map(text).join('|');
}

/** Everything drawn on the screen, as one text: equal keys draw equal pictures. */
export function redrawKey({ now, width, height, dpr, look }: RedrawInputs): string {
  return [now, width, height, dpr].map(text).join('|') + '|' + lookKey(look);
}

// A frame larger than the box in one direction is centred in it.
const clamp = (v: number, lo: number, hi: number): number => (lo > hi ? (lo + hi) / 2 : Math.min(hi, Math.max(lo, v)));

/** A zoom area the editor can show: wide enough, no wider than the box allows, the frame inside the box. */
export function normaliseZoomArea(a: ZoomArea, box: Rect, aspect: number): ZoomArea {
  const hi = Math.min(1, (box.h * aspect) / box.w);
  const w = hi < minZoomWidth ? minZoomWidth : clamp(a.w, minZoomWidth, hi);
  const x = clamp(a.x, w / 2, 1 - w / 2);
  const hh = (w * box.w) / aspect / box.h / 2;
  const y = clamp(a.y, hh, 1 - hh);
  return { x, y, w };
}

/**
 * How long the loop goes on after the picture last changed, before it stops until something
 * wakes it: longer than the App's report interval, so that the last report carries where the
 * transport came to rest.
 */
export const idleStopMs = 250;

/** Whether the loop runs on after a frame at `t`, given the time of the last frame that had something to show. */
export function loopGoesOn(t: number, busyAt: number): boolean {
  return t - busyAt < idleStopMs;
}

/** Building a frame's inputs for longer than this puts its drawing off to the next frame. */
const slowInputsMs = 8;

/** The staff's engraving of the document; "file" keeps the score's own chord choice. Cached per document. */
function notationFor(doc: SongDocument, chordNotes: ChordNotes): EngravingModel | null {
  try {
    return buildEngraving(doc, chordNotes === 'file' ? null : chordNotes);
  } catch {
    // A score the engraver cannot read leaves the strip out; the instrument still plays.
    return null;
  }
}

function paramsOf(p: StageProps, look: StageLook, compact: boolean, link: boolean): StageParams {
  return { doc: p.doc, plan: p.plan, notation: notationFor(p.doc, p.look.chordNotes), look, compact, link };
}

/** The shape of the instrument area in full-screen play, or none when the screen has no room for one. */
export function editorAspect(p: StageProps, screen: { w: number; h: number } = usableScreenSize()): number | null {
  const look = { ...p.look, staff: p.recordStaff, zoom: null };
  const { area } = stageLayout(screen.w, screen.h, paramsOf(p, look, isMobile, false));
  return area ? area.w / area.h : null;
}

interface Reference {
  inst: Rect;
  area: Rect;
}

type Gesture = { kind: 'move'; dx: number; dy: number } | { kind: 'resize'; px: number; w: number };

const firstModeId = (modes: readonly { id: string }[] | undefined): string =>
  Array.isArray(modes) && modes[0] ? modes[0].id : '';

export function Stage(props: StageProps) {
  const { doc, plan, transport, selecting } = props;
  const stageRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // The loop reads the latest inputs from here, so that changing them does not restart it.
  const latest = useRef(props);
  latest.current = props;
  const [reference, setReference] = useState<Reference | null>(null);
  const [, rerender] = useReducer((n: number) => n + 1, 0);

  // Starts the loop again when it has stopped; set by the loop's effect.
  const wakeRef = useRef<() => void>(() => {});

  // Laid out with the piece, so that its first drawing is done before the piece shows (below).
  useLayoutEffect(() => {
    const defaultLeft = firstModeId(doc.instrument.leftHand?.modes);
    // What the last screen frame was drawn from. Frames run all the time, so they compare
    // numbers and the look's key (made again only for a new look) rather than build texts.
    const last = { now: Number.NaN, width: -1, height: -1, dpr: -1, look: '', stale: true };
    let keyedLook: StageLook | null = null;
    let keyOfLook = '';
    let paramsFrom: StageProps | null = null;
    let screenParams: StageParams | null = null;
    let videoParamsFrom: StageProps | null = null;
    let videoParams: StageParams | null = null;
    let videoPortrait = false;
    let alive = true;
    let raf = 0;
    // The loop stops once nothing has changed for a while and nothing moves by itself, so that a
    // still page costs no frames; whatever can change the picture wakes it.
    let running = false;
    let busyAt: number | null = null;
    const wake = () => {
      if (!alive || running) return;
      running = true;
      busyAt = null;
      raf = requestAnimationFrame(frame);
    };
    wakeRef.current = wake;
    const forceRedraw = () => {
      if (!alive) return;
      last.stale = true;
      wake();
    };
    // When the music font or the document's font set is ready, redraw once with it.
    void loadMusicFont(musicFontUrl).then(forceRedraw, forceRedraw);
    if (typeof document !== 'undefined') document.fonts?.ready?.then(forceRedraw, forceRedraw);

    let videoDue: number | null = null;
    // What the worker's video frames were last told to show.
    let sceneTarget: RecordingTarget | null = null;
    let sceneDoc: SongDocument | null = null;
    let sceneLook: Look | null = null;
    let sceneStaff = false;
    let sceneLookValue: StageLook | null = null;
    let sceneKeyNow = '';
    let sceneKeySent = '';
    const frame = (t: number) => {
      raf = requestAnimationFrame(frame);
      const busy = draw(t) || transport.isPlaying() || currentRecordingTarget() !== null;
      if (busy || busyAt === null) busyAt = t;
      if (loopGoesOn(t, busyAt)) return;
      cancelAnimationFrame(raf);
      running = false;
    };
    // One frame's work; true when it drew the screen or put a drawing off to the next frame.
    const draw = (t: number): boolean => {
      const p = latest.current;
      const now = transport.position();
      const leftMode = leftModeAtTime(plan, now, defaultLeft);
      // A video recording draws its own frame here, paced by the frame time, whether or not the screen redraws.
      const target = currentRecordingTarget();
      if (target?.scene) {
        // The worker composes the frames: it is told what they show whenever that changes.
        videoDue = null;
        const look = p.look;
        if (look !== sceneLook || p.recordStaff !== sceneStaff) {
          sceneLook = look;
          sceneStaff = p.recordStaff;
          sceneLookValue = { ...look, staff: p.recordStaff };
          sceneKeyNow = lookKey(sceneLookValue);
        }
        if (target !== sceneTarget || p.doc !== sceneDoc || sceneKeyNow !== sceneKeySent) {
          sceneTarget = target;
          sceneDoc = p.doc;
          sceneKeySent = sceneKeyNow;
          target.scene({ doc: p.doc, look: sceneLookValue! });
        }
      } else if (!target?.canvas || !target.ctx) {
        videoDue = null;
      } else {
        const pace = videoFramePace(t, videoDue);
        videoDue = pace.due;
        if (pace.draw) {
          const portrait = target.format === 'portrait';
          if (p !== videoParamsFrom || portrait !== videoPortrait || !videoParams) {
            videoParamsFrom = p;
            videoPortrait = portrait;
            videoParams = paramsOf(p, { ...p.look, staff: p.recordStaff }, portrait, true);
          }
          target.ctx.setTransform(target.scale, 0, 0, target.scale, 0, 0);
          composeStage(target.ctx, target.width, target.height, now, leftMode, videoParams);
          requestVideoFrame(target.canvas);
        }
      }
      const drew = drawScreen(p, now, leftMode);
      p.onFrame(now, leftMode);
      return drew;
    };
    // The screen's part of a frame; true when it drew or put its drawing off to the next frame.
    const drawScreen = (p: StageProps, now: number, leftMode: string): boolean => {
      let drew = false;
      const el = stageRef.current;
      const canvas = canvasRef.current;
      // Drawing a stage nobody sees costs a frame's painting all the same, which holds back
      // the keys typed into the overlay above it; it is drawn afresh once uncovered.
      if (p.covered) last.stale = true;
      else if (el && canvas) {
        const box = el.getBoundingClientRect();
        const dpr = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
        const look = p.look;
        if (look !== keyedLook) {
          keyedLook = look;
          keyOfLook = lookKey(look);
        }
        if (p !== paramsFrom || !screenParams) {
          const began = performance.now();
          paramsFrom = p;
          screenParams = paramsOf(p, look, isMobile, false);
          // A new long piece's staff takes a while to engrave: its first drawing waits for
          // the next frame, so that one task does not hold the page for both.
          if (performance.now() - began > slowInputsMs) {
            last.stale = true;
            return true;
          }
        }
        const resized = last.stale || box.width !== last.width || box.height !== last.height || dpr !== last.dpr || keyOfLook !== last.look;
        if (resized || !Object.is(now, last.now)) {
          last.now = now;
          last.width = box.width;
          last.height = box.height;
          last.dpr = dpr;
          last.look = keyOfLook;
          last.stale = false;
          drew = true;
          const pw = Math.round(box.width * dpr);
          const ph = Math.round(box.height * dpr);
          if (canvas.width !== pw || canvas.height !== ph) {
            canvas.width = pw;
            canvas.height = ph;
          }
          const ctx = canvas.getContext('2d');
          if (ctx) {
            ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
            composeStage(ctx, box.width, box.height, now, leftMode, screenParams);
          }
          // The zoom editor's reference moves only with the stage's size and look.
          if (resized) {
            const ref = stageLayout(box.width, box.height, paramsOf(p, { ...look, zoom: null }, isMobile, false));
            const next = ref.area && ref.inst ? { inst: ref.inst, area: ref.area } : null;
            setReference((old) =>
              old === next || (old && next && sameRect(old.inst, next.inst) && sameRect(old.area, next.area)) ? old : next,
            );
          }
        }
      }
      return drew;
    };
    // The first drawing builds the instrument's pictures, the page's longest task once the
    // piece is read (hundreds of ms on a busy machine). Done here, before the piece shows,
    // no play can begin just ahead of it: that task would hold up the notes the scheduler
    // places only one look-ahead ahead, and the sound would break off.
    const now = transport.position();
    drawScreen(latest.current, now, leftModeAtTime(plan, now, defaultLeft));
    wake();
    return () => {
      alive = false;
      running = false;
      cancelAnimationFrame(raf);
    };
  }, [doc, plan, transport]);

  // Any new input may change the picture: a render wakes the loop, which finds out whether it does.
  useEffect(() => wakeRef.current());

  // A seek while stopped moves the picture without a render.
  const { moved } = props;
  useEffect(() => moved?.(() => wakeRef.current()), [moved]);

  // A new window size or device pixel ratio (the window moved to another screen) changes the picture.
  useEffect(() => {
    if (typeof window === 'undefined') return;
    const wake = () => wakeRef.current();
    window.addEventListener('resize', wake);
    let query: MediaQueryList | null = null;
    const watchRatio = () => {
      query?.removeEventListener('change', onRatio);
      query = window.matchMedia?.(`(resolution: ${window.devicePixelRatio || 1}dppx)`) ?? null;
      query?.addEventListener('change', onRatio);
    };
    const onRatio = () => {
      watchRatio();
      wake();
    };
    watchRatio();
    return () => {
      window.removeEventListener('resize', wake);
      query?.removeEventListener('change', onRatio);
    };
  }, []);

  // The editor's frame follows the stage's size.
  useEffect(() => {
    const el = stageRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => rerender());
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Choosing starts with the default area when none is stored.
  useEffect(() => {
    if (selecting && !latest.current.chosen) latest.current.onZoomArea({ ...defaultZoomArea });
  }, [selecting]);

  return (
    <div className="stage" ref={stageRef}>
      <canvas className="stage-canvas" ref={canvasRef} />
      {selecting && <ZoomEditor stageRef={stageRef} reference={reference} props={props} />}
    </div>
  );
}

function ZoomEditor({ stageRef, reference, props }: { stageRef: RefObject<HTMLDivElement>; reference: Reference | null; props: StageProps }) {
  const [live, setLiveState] = useState<ZoomArea | null>(null);
  // Handlers read the live area from here: a move and the release may come before a render.
  const liveRef = useRef<ZoomArea | null>(null);
  const setLive = (a: ZoomArea | null) => {
    liveRef.current = a;
    setLiveState(a);
  };
  const gesture = useRef<Gesture | null>(null);
  // Measured once per opening: the probe element costs a style pass, and moves re-render often.
  const [screen] = useState(usableScreenSize);
  const aspect = editorAspect(props, screen);
  const current = live ?? props.chosen;
  const box = reference?.inst ?? null;
  const usable = box && aspect && Number.isFinite(aspect) && aspect > 0 ? { box, aspect } : null;
  const frame = usable && current ? zoomFrame(usable.aspect, usable.box, normaliseZoomArea(current, usable.box, usable.aspect)) : null;

  const pointer = (e: ReactPointerEvent) => {
    const r = stageRef.current?.getBoundingClientRect();
    return { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
  };

  const moved = (n: ZoomArea, p: { x: number; y: number }, dx: number, dy: number, b: Rect, aspect: number): ZoomArea =>
    normaliseZoomArea({ ...n, x: (p.x - dx - b.x) / b.w, y: (p.y - dy - b.y) / b.h }, b, aspect);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!usable || !current || !frame) return;
    try {
      e.currentTarget.setPointerCapture?.(e.pointerId);
    } catch {
      // A pointer that is no longer down cannot be captured; the gesture still works inside the layer.
    }
    const p = pointer(e);
    const n = normaliseZoomArea(current, usable.box, usable.aspect);
    if ((e.target as Element).closest?.('.zoom-handle')) {
      gesture.current = { kind: 'resize', px: p.x, w: n.w };
      return;
    }
    const inside = p.x >= frame.x && p.x <= frame.x + frame.w && p.y >= frame.y && p.y <= frame.y + frame.h;
    const dx = inside ? p.x - (frame.x + frame.w / 2) : 0;
    const dy = inside ? p.y - (frame.y + frame.h / 2) : 0;
    gesture.current = { kind: 'move', dx, dy };
    setLive(moved(n, p, dx, dy, usable.box, usable.aspect));
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    const base = liveRef.current ?? props.chosen;
    if (!g || !usable || !base) return;
    const p = pointer(e);
    const b = normaliseZoomArea(base, usable.box, usable.aspect);
    if (g.kind === 'move') setLive(moved(b, p, g.dx, g.dy, usable.box, usable.aspect));
    else setLive(normaliseZoomArea({ ...b, w: g.w + (2 * (p.x - g.px)) / usable.box.w }, usable.box, usable.aspect));
  };

  const onPointerEnd = () => {
    if (!gesture.current) return;
    gesture.current = null;
    const area = liveRef.current;
    setLive(null);
    if (area) props.onZoomArea(area);
  };

  return (
    <div
      className="zoom-select"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
    >
      {frame && (
        <div className="zoom-frame" style={{ left: frame.x, top: frame.y, width: frame.w, height: frame.h }}>
          <div className="zoom-handle" />
        </div>
      )}
    </div>
  );
}
