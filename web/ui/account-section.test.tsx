// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { i18n } from '../locales';
import { ACCOUNT_STORAGE_KEY, type AccountInfo, type DevicePairing, type PollOutcome } from '../account';
import { AccountSection } from './account-section';
import { recheckAfterMs, useAccount } from './use-account';

const account = vi.hoisted(() => ({
  startDeviceSignIn: vi.fn(),
  pollDeviceSignIn: vi.fn(),
  libraryStatus: vi.fn(),
  accountInfo: vi.fn(),
  accountLogout: vi.fn(),
}));
vi.mock('../account', async (actual) => ({ ...(await actual<typeof import('../account')>()), ...account }));

beforeAll(() => i18n.changeLanguage('en'));
beforeEach(() => {
  vi.useFakeTimers();
  for (const f of Object.values(account)) f.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const out: AccountInfo = { signedIn: false, lasting: true };
const pairing: DevicePairing = { userCode: 'AB12-CD34', deviceCode: 'dc-1', verifyUrl: 'https://example.org/verify', interval: 3, expiresIn: 600 };

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function section(info: AccountInfo = out) {
  const props = { info, onChange: vi.fn(), onSignOut: vi.fn() };
  const view = render(<AccountSection {...props} />);
  return { props, view };
}

async function signIn() {
  account.startDeviceSignIn.mockResolvedValue(pairing);
  const s = section();
  fireEvent.click(screen.getByText('Sign in with the browser'));
  await advance(0);
  return s;
}

describe('the account section', () => {
  it.each([
    ['signed out', out, ['Sign in to your account on the site: if you have access to the piece library, it shows up here.', 'Sign in with the browser']],
    ['signed in', { signedIn: true, email: 'a@example.org', lasting: true }, ['Signed in as a@example.org', 'Sign out']],
    ['signed in without an e-mail', { signedIn: true, lasting: true }, ['Signed in as ', 'Sign out']],
    [
      'signed in until the player closes',
      { signedIn: true, email: 'a@example.org', lasting: false },
      ['Signed in as a@example.org', 'Sign out', 'This computer has no keyring to keep the sign-in: it lasts only until Brevino closes.'],
    ],
  ])('%s', (_name, info: AccountInfo, texts) => {
    render(<AccountSection info={info} onChange={vi.fn()} onSignOut={vi.fn()} />);
    const shown = [...document.querySelectorAll('.account p, .account button')].map((e) => e.textContent);
    expect(shown).toEqual(texts);
  });

  it('a second press cannot start another sign-in while the first is under way', async () => {
    account.startDeviceSignIn.mockReturnValue(new Promise(() => undefined));
    section();
    const button = screen.getByText('Sign in with the browser') as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    expect(account.startDeviceSignIn).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
  });

  it('a failed start says the site cannot be reached, and the user may start again', async () => {
    account.startDeviceSignIn.mockRejectedValueOnce(new Error('ok but incomplete'));
    section();
    fireEvent.click(screen.getByText('Sign in with the browser'));
    await advance(0);
    expect(document.querySelector('.account-note.error')?.textContent).toBe('Cannot reach the site. Try again.');
    expect((screen.getByText('Sign in with the browser') as HTMLButtonElement).disabled).toBe(false);
  });

  it('polls 3 s after the code shows and 3 s after each answer; a pending sign-in lapses after 600 s', async () => {
    const times: number[] = [];
    const answers: number[] = [];
    account.pollDeviceSignIn.mockImplementation(async () => {
      times.push(Date.now());
      // Each answer takes a second: the next poll waits from the answer, not from the request.
      await new Promise((r) => setTimeout(r, 1000));
      answers.push(Date.now() - shownAt);
      return 'pending';
    });
    const shownAt = Date.now();
    await signIn();
    expect(screen.getByText('AB12-CD34').className).toBe('account-code');
    await advance(12_000);
    expect(times.map((t) => t - shownAt)).toEqual([3000, 7000, 11000]);
    await advance(600_000);
    expect(document.querySelector('.account-note.error')?.textContent).toBe('The time to sign in has run out. Try again.');
    // The first answer later than 600 s ends it, and no poll follows.
    expect(answers.at(-1)).toBeGreaterThan(600_000);
    expect(answers.at(-2)).toBeLessThanOrEqual(600_000);
    const polls = times.length;
    await advance(30_000);
    expect(times.length).toBe(polls);
  });

  it.each([
    ['approved', 'approved', 1, null],
    ['denied', 'denied', 0, 'Sign-in was declined.'],
    ['expired', 'expired', 0, 'The time to sign in has run out. Try again.'],
  ] as [string, PollOutcome, number, string | null][])('a poll answered %s', async (_name, outcome, changes, message) => {
    account.pollDeviceSignIn.mockResolvedValue(outcome);
    const { props } = await signIn();
    await advance(3000);
    expect(props.onChange).toHaveBeenCalledTimes(changes);
    expect(document.querySelector('.account-note.error')?.textContent ?? null).toBe(message);
    // Back to the signed-out state until the check brings the new info.
    expect(screen.getByText('Sign in with the browser')).toBeTruthy();
  });

  it('failed polls are not shown and polling goes on', async () => {
    account.pollDeviceSignIn.mockRejectedValueOnce(new TypeError('Load failed')).mockResolvedValue('pending');
    await signIn();
    await advance(6000);
    expect(account.pollDeviceSignIn).toHaveBeenCalledTimes(2);
    expect(document.querySelector('.account-note.error')).toBeNull();
  });

  it.each([
    ['Cancel', (s: ReturnType<typeof section>) => fireEvent.click(screen.getByText('Cancel')) && s],
    ['the panel closing', (s: ReturnType<typeof section>) => s.view.unmount()],
  ])('%s ends the pairing: no more polls', async (_name, end) => {
    account.pollDeviceSignIn.mockResolvedValue('pending');
    const s = await signIn();
    await advance(3000);
    end(s);
    await advance(30_000);
    expect(account.pollDeviceSignIn).toHaveBeenCalledTimes(1);
  });

  it('the sign-in page can be opened again', async () => {
    const opened = vi.fn();
    await signIn();
    window.open = opened;
    fireEvent.click(screen.getByText('Open the sign-in page'));
    await advance(0);
    expect(opened).toHaveBeenCalledWith('https://example.org/verify', '_blank', 'noopener,noreferrer');
  });
});

describe('the account hook', () => {
  const inside: AccountInfo = { signedIn: true, email: 'a@example.org', lasting: true };

  it.each([
    ['10 minutes', 10 * 60_000, 2],
    ['2 minutes', 2 * 60_000, 1],
  ])('a page hidden for %s and shown again is checked %i times in all', async (_name, hiddenMs, checks) => {
    account.libraryStatus.mockResolvedValue(true);
    account.accountInfo.mockResolvedValue(inside);
    const { result } = renderHook(() => useAccount(true, true));
    await advance(0);
    expect(result.current).toMatchObject({ library: true, info: inside });
    await advance(hiddenMs);
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    await advance(0);
    expect(account.libraryStatus).toHaveBeenCalledTimes(checks);
    expect(recheckAfterMs).toBe(300_000);
  });

  it('a library link checks nothing', async () => {
    renderHook(() => useAccount(false, true));
    await advance(0);
    expect(account.libraryStatus).not.toHaveBeenCalled();
  });

  it('signing out while offline shows the signed-out state at once', async () => {
    account.libraryStatus.mockResolvedValue(true);
    account.accountInfo.mockResolvedValue(inside);
    account.accountLogout.mockReturnValue(new Promise(() => undefined));
    const { result } = renderHook(() => useAccount(true, true));
    await advance(0);
    act(() => void result.current.signOut());
    expect(result.current).toMatchObject({ library: false, info: { signedIn: false } });
  });

  it('a check under way at sign-out changes nothing when it answers', async () => {
    let answer!: (v: boolean) => void;
    account.libraryStatus.mockResolvedValueOnce(true).mockReturnValueOnce(new Promise((r) => (answer = r)));
    account.accountInfo.mockResolvedValue(inside);
    account.accountLogout.mockResolvedValue(undefined);
    const { result } = renderHook(() => useAccount(true, true));
    await advance(0);
    expect(result.current).toMatchObject({ library: true });
    act(() => void result.current.check());
    account.accountInfo.mockResolvedValue(out);
    await act(async () => {
      await result.current.signOut();
    });
    account.accountInfo.mockResolvedValue(inside);
    answer(true);
    await advance(0);
    expect(result.current).toMatchObject({ library: false, info: { signedIn: false } });
  });

  it('both the library flag and the info change together, after the status answer', async () => {
    let answer!: (v: boolean) => void;
    account.libraryStatus.mockReturnValue(new Promise((r) => (answer = r)));
    account.accountInfo.mockResolvedValue(inside);
    const { result } = renderHook(() => useAccount(true, true));
    await advance(0);
    expect(result.current).toMatchObject({ library: false, info: { signedIn: false } });
    answer(true);
    await advance(0);
    expect(result.current).toMatchObject({ library: true, info: inside });
  });
});

describe('the account section over the hook', () => {
  const storedIn = { deviceId: '0123456789abcdef', keyring: 'kept', email: 'a@example.org' };
  const inside: AccountInfo = { signedIn: true, email: 'a@example.org', lasting: true };
  const never = () => new Promise<never>(() => undefined);
  const states = { in: 'Sign out', out: 'Sign in with the browser', pairing: 'Cancel' } as const;

  function Section() {
    const a = useAccount(true, true);
    return <AccountSection info={a.info} onChange={() => void a.check()} onSignOut={() => void a.signOut()} />;
  }
  /** The states shown now, by the button each state has. */
  const shown = () =>
    [...document.querySelectorAll('.account button')].flatMap((b) =>
      Object.entries(states).filter(([, text]) => b.textContent === text).map(([state]) => state),
    );

  beforeEach(() => void vi.spyOn(console, 'warn').mockImplementation(() => undefined));
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each([
    ['a stored sign-in, the service never answering', storedIn, never, never, ['in', 'in']],
    ['a stored sign-in, the first check failing', storedIn, () => Promise.resolve(false), () => Promise.reject(new Error('keyring')), ['in', 'in']],
    ['a stored sign-in, the status check failing', storedIn, () => Promise.reject(new Error('offline')), never, ['in', 'in']],
    ['a stored sign-in that the check finds gone', storedIn, () => Promise.resolve(false), () => Promise.resolve(out), ['in', 'out']],
    ['no stored sign-in, the service never answering', null, never, never, ['out', 'out']],
    ['a sign-out that could not reach the keyring', { ...storedIn, keyring: 'stale' }, never, never, ['out', 'out']],
    ['no stored sign-in, the check finding one', null, () => Promise.resolve(true), () => Promise.resolve(inside), ['out', 'in']],
  ])('%s: one state from the first moment, changed only by an answer', async (_name, record, status, info, [first, last]) => {
    if (record) localStorage.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify(record));
    account.libraryStatus.mockImplementation(status);
    account.accountInfo.mockImplementation(info);
    render(<Section />);
    expect(shown()).toEqual([first]);
    await advance(20_000);
    expect(shown()).toEqual([last]);
  });
});
