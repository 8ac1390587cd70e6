import { describe, expect, it, vi } from 'vitest';
import { credentialCommands, shellTokenStore } from './tokens';

/** A shell whose keyring commands answer from a map, or are refused from the first call on. */
function shell(refuse: boolean) {
  const items = new Map<string, object>();
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    if (refuse) throw 'no usable keyring';
    const { deviceId, ...tokens } = args as { deviceId: string };
    if (command === credentialCommands.read) return items.get(deviceId) ?? null;
    if (command === credentialCommands.write) items.set(deviceId, tokens);
    if (command === credentialCommands.remove) items.delete(deviceId);
    return null;
  });
  return { items, invoke };
}

describe('tokens through the shell', () => {
  it.each([
    ['a usable keyring keeps them there', false, true],
    ['a refused command keeps them in memory', true, false],
  ])('%s', async (_name, refuse, lasting) => {
    const { items, invoke } = shell(refuse);
    const store = shellTokenStore(invoke);
    await store.write('dev-12345678', { refresh: 'r1', token: 't1' });
    expect(await store.read('dev-12345678')).toEqual({ refresh: 'r1', token: 't1' });
    expect(items.size).toBe(lasting ? 1 : 0);
    expect(store.lasting()).toBe(lasting);
    await store.write('dev-12345678', {});
    expect(await store.read('dev-12345678')).toEqual({});
    expect(items.size).toBe(0);
  });

  it('after one refusal the keyring is not asked again', async () => {
    const { invoke } = shell(true);
    const store = shellTokenStore(invoke);
    await store.read('dev-12345678');
    await store.write('dev-12345678', { refresh: 'r' });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(await store.read('dev-12345678')).toEqual({ refresh: 'r' });
  });

  it.each([
    ['fields of another type', { refresh: 5, token: null }, {}],
    ['extra fields', { refresh: 'r', token: 't', secret: 'x' }, { refresh: 'r', token: 't' }],
  ])('an answer with %s gives only the text tokens', async (_name, answer, expected) => {
    const store = shellTokenStore(async () => answer);
    expect(await store.read('dev-12345678')).toEqual(expected);
  });
});

describe('arguments the shell will not take', () => {
  const invalid = async (_command: string, args: Record<string, unknown>) => {
    if ((args.deviceId as string).length < 8) throw 'invalid args `deviceId`: expected 8 to 128 printable characters';
    return null;
  };

  it('leave the keyring in use for other ids, and only that sign-in in memory', async () => {
    const store = shellTokenStore(vi.fn(invalid));
    await store.read('short');
    expect(store.lasting()).toBe(true);
    await store.write('short', { refresh: 'r' });
    expect(await store.read('short')).toEqual({ refresh: 'r' });
    expect(store.lasting()).toBe(false);
    await store.write('short', {});
    expect(store.lasting()).toBe(true);
    await store.write('dev-12345678', { refresh: 'r2' });
    expect(store.lasting()).toBe(true);
  });
});
