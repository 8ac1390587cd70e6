// The small movable dialog that picks the loop's first and last bar, and the
// loop button of the footer.

import { useEffect, useRef } from 'react';
import type { CSSProperties, PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from './icons';
import { useEscape } from './shortcuts';
import type { LoopDialogOffset, LoopDialogState, LoopStep } from './loop';
import { loopButtonLabel } from './loop';

export interface DragStart {
  pointer: { x: number; y: number };
  offset: LoopDialogOffset;
  rect: { left: number; top: number; right: number; bottom: number };
}

const clamp = (v: number, lo: number, hi: number): number => Math.min(Math.max(v, lo), Math.max(lo, hi));

/** The offset after the pointer has travelled: in each axis the dialog stays inside the window. */
export function dragOffset(start: DragStart, pointer: { x: number; y: number }, win: { width: number; height: number }): LoopDialogOffset {
  const dx = clamp(pointer.x - start.pointer.x, -start.rect.left, win.width - start.rect.right);
  const dy = clamp(pointer.y - start.pointer.y, -start.rect.top, win.height - start.rect.bottom);
  return { x: start.offset.x + dx, y: start.offset.y + dy };
}

export interface LoopDialogProps {
  dialog: LoopDialogState;
  /** Bounds of both inputs: the loop's start (or 1) at step "to", 1 at step "from"; the bar count. */
  min: number;
  barCount: number;
  offset: LoopDialogOffset;
  onOffset(offset: LoopDialogOffset): void;
  onBar(step: LoopStep, bar: number): void;
  onType(text: string): void;
  onLeaveField(): void;
  onAction(): void;
  onCancel(): void;
}

export function LoopDialog(p: LoopDialogProps) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const stopDrag = useRef<(() => void) | null>(null);
  const title = t(p.dialog.step === 'from' ? 'loopStartTitle' : 'loopEndTitle');

  useEscape(true, p.onCancel, true);
  useEffect(() => () => stopDrag.current?.(), []);

  // The latest offset callback, for listeners made at pointer down.
  const onOffset = useRef(p.onOffset);
  onOffset.current = p.onOffset;

  const startDrag = (e: ReactPointerEvent) => {
    const el = box.current;
    if (!el) return;
    e.preventDefault();
    stopDrag.current?.();
    const r = el.getBoundingClientRect();
    const start: DragStart = {
      pointer: { x: e.clientX, y: e.clientY },
      offset: p.offset,
      rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
    };
    // On the window, so that the drag goes on outside the handle.
    const move = (ev: PointerEvent) =>
      onOffset.current(dragOffset(start, { x: ev.clientX, y: ev.clientY }, { width: window.innerWidth, height: window.innerHeight }));
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      stopDrag.current = null;
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    stopDrag.current = end;
  };

  const style: CSSProperties = { transform: `translate(calc(-50% + ${p.offset.x}px), ${p.offset.y}px)` };
  return (
    <div ref={box} className="loop-dialog" role="dialog" aria-label={title} style={style}>
      <strong className="loop-handle" onPointerDown={startDrag}>
        {title}
      </strong>
      <div className="loop-pick">
        <input
          type="range"
          aria-label={t('loopBar')}
          min={p.min}
          max={p.barCount}
          step={1}
          value={p.dialog.bar}
          onChange={(e) => p.onBar(p.dialog.step, Number(e.currentTarget.value))}
        />
        <label>
          {t('loopBar')}
          <input
            type="number"
            inputMode="numeric"
            min={p.min}
            max={p.barCount}
            step={1}
            value={p.dialog.text}
            onChange={(e) => p.onType(e.currentTarget.value)}
            onBlur={p.onLeaveField}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              p.onAction();
            }}
          />
          {`/ ${p.barCount}`}
        </label>
      </div>
      <p>{t('loopDialogHint')}</p>
      <div className="loop-actions">
        <button type="button" onClick={p.onCancel}>
          {t('loopCancel')}
        </button>
        <button type="button" className="primary" onClick={p.onAction}>
          {t(p.dialog.step === 'from' ? 'loopNext' : 'loopDone')}
        </button>
      </div>
    </div>
  );
}

export interface LoopButtonProps {
  loopRange: { from: number; to?: number } | null;
  dialogOpen: boolean;
  onClick(): void;
}

export function LoopButton({ loopRange, dialogOpen, onClick }: LoopButtonProps) {
  const { t } = useTranslation();
  const on = !!loopRange || dialogOpen;
  const pending = dialogOpen || (!!loopRange && loopRange.to === undefined);
  const className = ['toggle', on && 'on', pending && 'pending'].filter(Boolean).join(' ');
  return (
    <button type="button" className={className} aria-pressed={on} title={`${t('loopHint')} (L)`} onClick={onClick}>
      <Icon name="loop" size={20} />
      <span>{loopButtonLabel(loopRange)}</span>
    </button>
  );
}
