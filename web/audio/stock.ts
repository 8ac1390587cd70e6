// Audio nodes made ahead, a few at a time on tasks of their own between
// scheduler passes: in WebKit making the nodes is most of what a voice or a
// click costs, and a pass that made all of its own would hold up the page.
// Each set of nodes still plays one note or click and is dropped after it.

export interface StockClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

/** Sets made per task: for a sampled voice's pair, about 0.3 ms of WebKit's time. */
export const STOCK_BATCH = 8;
/** The most sets kept ready, whatever the music asks for. */
export const STOCK_LIMIT = 256;

export class NodeStock<T> {
  // Taken from `head` on, so that a pass takes its sets without moving the rest.
  private readonly spare: (T | undefined)[] = [];
  private head = 0;
  private wanted = 0;
  private timer: unknown = null;

  /** `make` wires a silent set into its destination; `drop` unhooks one that will not be used. */
  constructor(
    private readonly make: () => T,
    private readonly drop: (nodes: T) => void,
    private readonly clock: StockClock,
  ) {}

  /** Sets ready now. */
  get size(): number {
    return this.spare.length - this.head;
  }

  /** How many sets to keep ready; making them begins on a later task. */
  keep(count: number): void {
    this.wanted = Number.isFinite(count) ? Math.max(0, Math.min(STOCK_LIMIT, Math.floor(count))) : 0;
    this.refill();
  }

  /** The oldest set made ahead, or one made now when none is left. */
  take(): T {
    if (this.head === this.spare.length) return this.make();
    const nodes = this.spare[this.head] as T;
    this.spare[this.head++] = undefined;
    return nodes;
  }

  /** Asks for a task that tops the stock up, unless one is pending or it is full. */
  refill(): void {
    if (this.timer === null && this.size < this.wanted) this.timer = this.clock.setTimeout(this.fillTask, 0);
  }

  /** Drops every spare set and keeps none from now on. */
  clear(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.wanted = 0;
    for (let i = this.head; i < this.spare.length; i++) this.drop(this.spare[i] as T);
    this.spare.length = 0;
    this.head = 0;
  }

  // Made once: every scheduler pass asks for a fill.
  private readonly fillTask = () => this.fill();

  private fill(): void {
    this.timer = null;
    this.spare.splice(0, this.head);
    this.head = 0;
    try {
      for (let i = 0; i < STOCK_BATCH && this.spare.length < this.wanted; i++) {
        this.spare.push(this.make());
      }
    } catch {
      // only a closed context refuses to make nodes, and it plays no voice that would want them
      this.wanted = 0;
      return;
    }
    this.refill();
  }
}
