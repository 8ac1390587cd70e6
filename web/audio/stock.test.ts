import { describe, expect, it, vi } from 'vitest';
import { FakeBuffer, FakeClock, FakeContext, type FakeNode } from '../testing/fake-audio';
import { Sampler, dropVoiceNodes, makeVoiceNodes, zones } from './sampler';
import { NodeStock, STOCK_BATCH, STOCK_LIMIT } from './stock';

function rig() {
  const ctx = new FakeContext();
  const dest = ctx.createGain();
  const clock = new FakeClock();
  const stock = new NodeStock(() => makeVoiceNodes(ctx.asAudio(), dest as unknown as AudioNode), dropVoiceNodes, clock);
  /** Runs the tasks due now, counting the pairs each one made. */
  const tasks = () => {
    const made: number[] = [];
    let before = ctx.sources.length;
    clock.advance(0, () => {
      made.push(ctx.sources.length - before);
      before = ctx.sources.length;
    });
    // made[k] counts what the task before made; the last task's count comes after
    made.push(ctx.sources.length - before);
    return made.slice(1);
  };
  return { ctx, dest, clock, stock, tasks };
}

describe('NodeStock', () => {
  it.each([
    // asked for, kept, pairs made per task
    [20, 20, [8, 8, 4]],
    [8, 8, [8]],
    [3, 3, [3]],
    [0, 0, []],
    [-5, 0, []],
    [NaN, 0, []],
    [2.7, 2, [2]],
  ])('keep(%f) keeps %i pairs, made a batch per task: %j', (asked, kept, batches) => {
    const { stock, ctx, tasks } = rig();
    stock.keep(asked);
    expect(ctx.sources.length).toBe(0); // nothing is made in the caller's task
    expect(tasks()).toEqual(batches);
    expect(stock.size).toBe(kept);
  });

  it(`keeps at most ${STOCK_LIMIT} pairs, never more than ${STOCK_BATCH} made in one task`, () => {
    const { stock, tasks } = rig();
    stock.keep(10_000);
    const made = tasks();
    expect(stock.size).toBe(STOCK_LIMIT);
    expect(Math.max(...made)).toBe(STOCK_BATCH);
  });

  it('gives its oldest pairs first, wired into the destination and silent, then makes new ones on the spot', () => {
    const { stock, ctx, dest, tasks } = rig();
    stock.keep(2);
    tasks();
    const [first, second] = ctx.sources;
    expect(stock.take().source).toBe(first);
    expect(stock.take().source).toBe(second);
    expect(first.outputs[0]).toBe(first.gainNode());
    expect(first.gainNode()!.outputs).toEqual([dest]);
    expect(first.gainNode()!.gain.value).toBe(0);
    expect(first.span()).toBeNull();
    const made = stock.take();
    expect(ctx.sources.at(-1)).toBe(made.source);
    expect(stock.size).toBe(0);
    // refilled on a later task only
    stock.refill();
    expect(stock.size).toBe(0);
    tasks();
    expect(stock.size).toBe(2);
  });

  it('keeps its order across a refill: what is left goes before what is made', () => {
    const { stock, ctx, tasks } = rig();
    stock.keep(4);
    tasks();
    const made = ctx.sources.slice();
    stock.take();
    stock.take();
    stock.refill();
    tasks();
    expect(stock.size).toBe(4);
    const order = [stock.take(), stock.take(), stock.take(), stock.take()].map((n) => n.source);
    expect(order.slice(0, 2)).toEqual(made.slice(2));
    expect(order.slice(2)).toEqual(ctx.sources.slice(4, 6));
    stock.clear();
    expect(stock.size).toBe(0);
  });

  it('clear unhooks the spare pairs and stops making more', () => {
    const { stock, ctx, tasks } = rig();
    stock.keep(12);
    tasks();
    stock.take();
    stock.refill();
    stock.clear();
    tasks();
    expect(stock.size).toBe(0);
    expect(ctx.sources.length).toBe(12);
    expect(ctx.sources.slice(1).every((s) => s.disconnected && (s.gainNode() as FakeNode).disconnected)).toBe(true);
  });

  it('a context closed while filling stops the filling without a throw', () => {
    const { stock, ctx, tasks } = rig();
    stock.keep(20);
    ctx.state = 'closed';
    expect(() => tasks()).not.toThrow();
    stock.refill();
    expect(() => tasks()).not.toThrow();
    expect(stock.size).toBe(0);
  });
});

describe('a sampled voice on nodes made ahead', () => {
  const sampler = new Sampler(zones.map((z) => ({ ...z, buffer: new FakeBuffer(8) as unknown as AudioBuffer })));

  it('plays on the given pair, making no node, with the same rate and envelope as a pair of its own', () => {
    const ctx = new FakeContext();
    const dest = ctx.createGain() as unknown as AudioNode;
    const clock = new FakeClock();
    const stock = new NodeStock(() => makeVoiceNodes(ctx.asAudio(), dest), dropVoiceNodes, clock);
    stock.keep(1);
    clock.advance(0);
    const nodes = ctx.nodes.length;
    const ended = vi.fn();
    const handle = sampler.start(ctx.asAudio(), dest, 'R', 61, 1, 2, ended, { level: 0.5, detune: 2, nodes: stock.take() });
    expect(ctx.nodes.length).toBe(nodes);
    const own = new FakeContext();
    sampler.start(own.asAudio(), own.createGain() as unknown as AudioNode, 'R', 61, 1, 2, vi.fn(), { level: 0.5, detune: 2 });
    const [a, b] = [ctx.sources[0], own.sources[0]];
    for (const t of [0, 1, 1.005, 1.01, 1.5, 2, 2.06, 2.12, 3]) {
      expect(a.gainNode()!.gain.valueAt(t)).toBeCloseTo(b.gainNode()!.gain.valueAt(t), 12);
      expect(a.playbackRate.valueAt(t)).toBe(b.playbackRate.valueAt(t));
    }
    expect([a.startTime, a.stopTime, a.loop, a.loopStart, a.loopEnd]).toEqual([b.startTime, b.stopTime, b.loop, b.loopStart, b.loopEnd]);
    ctx.advanceTo(3);
    expect(ended).toHaveBeenCalledWith(handle);
    expect(a.disconnected && a.gainNode()!.disconnected).toBe(true);
  });

  it('a voice that cannot be placed unhooks its pair', () => {
    const ctx = new FakeContext();
    const dest = ctx.createGain() as unknown as AudioNode;
    const stock = new NodeStock(() => makeVoiceNodes(ctx.asAudio(), dest), dropVoiceNodes, new FakeClock());
    const nodes = stock.take();
    expect(() => sampler.start(ctx.asAudio(), dest, 'R', 60, NaN, 1, vi.fn(), { nodes })).toThrow();
    expect(ctx.sources[0].disconnected && ctx.sources[0].gainNode()!.disconnected).toBe(true);
  });
});
