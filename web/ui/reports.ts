// The position and left mode the page shows while playing, kept outside React's state: a report
// re-renders only what shows it (the timeline and the status line), not the whole App, which at
// twelve reports a second made most of what the page allocated.
import { useSyncExternalStore } from 'react';

export interface Report {
  position: number;
  leftModeId: string;
}

export class Reports {
  private current: Report = { position: 0, leftModeId: '' };
  private readonly listeners = new Set<() => void>();

  /** The latest report; the same object until the next change. */
  readonly get = (): Report => this.current;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(position: number, leftModeId: string = this.current.leftModeId): void {
    if (Object.is(position, this.current.position) && leftModeId === this.current.leftModeId) return;
    this.current = { position, leftModeId };
    for (const listener of [...this.listeners]) listener();
  }
}

/** The latest report; the component renders again at each change. */
export function useReport(reports: Reports): Report {
  return useSyncExternalStore(reports.subscribe, reports.get);
}
