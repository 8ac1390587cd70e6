// The small movable dialog that picks the loop's first and last bar, and the
// loop button of the footer.

import { useEffect, useRef } from 'react';
import type { CSSProperties, PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from './icons';
import { useEscape } from './shortcuts';
import type { BarLoop, LoopControls, LoopDialogOffset, LoopDialogState } from './loop';
import { loopBounds, loopButtonLabel } from './loop';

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
  /** The loop hook's state and steps; nothing is shown while its dialog is closed. */
  loop: LoopControls;
}

export function LoopDialog({ loop }: LoopDialogProps) {
  return loop.loopDialog && <OpenLoopDialog loop={loop} dialog={loop.loopDialog} />;
}

function OpenLoopDialog({ loop, dialog }: { loop: LoopControls; dialog: LoopDialogState }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const stopDrag = useRef<(() => void) | null>(null);
  const title = t(dialog.step === 'from' ? 'loopStartTitle' : 'loopEndTitle');
  const min = loopBounds(loop, dialog.step, loop.barCount).min;

  useEscape(true, loop.cancelLoopDialog, true);
  useEffect(() => () => stopDrag.current?.(), []);

  // The latest offset callback, for listeners made at pointer down.
  const onOffset = useRef(loop.setLoopDialogOffset);
  onOffset.current = loop.setLoopDialogOffset;

  const startDrag = (e: ReactPointerEvent) => {
    const el = box.current;
    if (!el) return;
    e.preventDefault();
    stopDrag.current?.();
    const r = el.getBoundingClientRect();
    const start: DragStart = {
      pointer: { x: e.clientX, y: e.clientY },
      offset: loop.loopDialogOffset,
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

  const style: CSSProperties = { transform: `translate(calc(-50% + ${loop.loopDialogOffset.x}px), ${loop.loopDialogOffset.y}px)` };
  return (
    <div ref={box} className="loop-dialog" role="dialog" aria-label={title} style={style}>
      <strong className="loop-handle" onPointerDown={startDrag}>
        {title}
      </strong>
      <div className="loop-pick">
        <input
          type="range"
          aria-label={t('loopBar')}
          min={min}
          max={loop.barCount}
          step={1}
          value={dialog.bar}
          onChange={(e) => loop.openLoopDialog(dialog.step, Number(e.currentTarget.value))}
        />
        <label>
          {t('loopBar')}
          <input
            type="number"
            inputMode="numeric"
            min={min}
            max={loop.barCount}
            step={1}
            value={dialog.text}
            onChange={(e) => loop.typeLoopBar(e.currentTarget.value)}
            onBlur={loop.leaveLoopField}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              loop.loopAction();
            }}
          />
          {`/ ${loop.barCount}`}
        </label>
      </div>
      <p>{t('loopDialogHint')}</p>
      <div className="loop-actions">
        <button type="button" onClick={loop.cancelLoopDialog}>
          {t('loopCancel')}
        </button>
        <button type="button" className="primary" onClick={loop.loopAction}>
          {t(dialog.step === 'from' ? 'loopNext' : 'loopDone')}
        </button>
      </div>
    </div>
  );
}

export interface LoopButtonProps {
  loopRange: BarLoop | null;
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
