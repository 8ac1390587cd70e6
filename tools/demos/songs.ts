// The three demo pieces, written out by hand.
//
// Right hand: "pitch/length/fingers" where fingers are given per instrument
// (button accordion, then piano accordion) and length is one of
// e (eighth), q (quarter), q. (dotted quarter), h (half), h. (dotted half).
// Left hand: "role-root/length/finger" for Stradella buttons, with the role
// B bass, CB counterbass, M major, m minor, 7 seventh, d diminished; or
// "pitch/length/finger" for a single free-bass note. Bars are split by "|".

export interface Song {
  title: Record<string, string>;
  composer: string;
  timeSignature: [number, number];
  tempo: { bar: number; bpm: number }[];
  /** Bar (1-based) from which the left hand plays in the free-bass mode. */
  freeBassFrom?: number;
  registers: { right: { bar: number; id: string }[]; left: { bar: number; id: string }[] };
  /** value at the start of a bar (1-based) or at the end of the piece ("end"). */
  expression: { bar: number | 'end'; value: number; shape: 'step' | 'linear' }[];
  right: string;
  left: string;
}

export const waltz: Song = {
  title: {
    uk: 'Вечірній вальс',
    en: 'Evening Waltz',
    pl: 'Wieczorny walc',
    de: 'Abendwalzer',
    fr: 'Valse du soir',
    it: 'Valzer della sera',
    es: 'Vals de la tarde',
    'pt-BR': 'Valsa da tarde',
    sl: 'Večerni valček',
    sr: 'Večernji valcer',
    cs: 'Večerní valčík',
    fi: 'Iltavalssi',
  },
  composer: '—',
  timeSignature: [3, 4],
  tempo: [{ bar: 1, bpm: 100 }, { bar: 9, bpm: 88 }],
  freeBassFrom: 9,
  registers: {
    right: [{ bar: 1, id: 'bandoneon' }, { bar: 5, id: 'master' }],
    left: [{ bar: 5, id: 'master' }],
  },
  // Even start, a swell to bar 6, an ebb into the slower ending, which then
  // begins a little louder.
  expression: [
    { bar: 1, value: 0.55, shape: 'step' },
    { bar: 4, value: 0.55, shape: 'step' },
    { bar: 6, value: 0.8, shape: 'linear' },
    { bar: 9, value: 0.42, shape: 'linear' },
    { bar: 9, value: 0.67, shape: 'step' },
  ],
  right: `
    E4/q/2/1   G4/q/3/2   C5/q/4/3             |
    E5/h/5/5   D5/q/4/4                        |
    B4/q/3/2   D5/q/4/3   F5/q/5/5             |
    E5/q/4/4   D5/q/3/3   C5/q/2/2             |
    A4/q/2/1   C5/q/3/2   F5/q/5/5             |
    E5/q/5/4   D5/e/4/3   C5/e/3/2   G4/q/2/1  |
    D5/q/4/4   B4/q/3/2   G4/q/2/1             |
    C5/h/3/4   G4/q/2/1                        |
    A4/q/2/1   C5/q/3/2   E5/q/4/4             |
    F5/q/5/5   E5/q/4/4   D5/q/3/3             |
    B4/q/2/1   D5/e/4/3   C5/e/3/2   B4/q/2/1  |
    C5/h./3/2
  `,
  left: `
    B-C/q/3    M-C/q/2    M-C/q/2   |
    B-G/q/4    M-C/q/2    M-C/q/2   |
    B-G/q/3    7-G/q/2    7-G/q/2   |
    B-C/q/3    M-C/q/2    M-C/q/2   |
    B-F/q/3    M-F/q/2    M-F/q/2   |
    CB-E/q/4   M-C/q/2    M-C/q/2   |
    B-G/q/3    7-G/q/2    7-G/q/2   |
    B-C/q/3    M-C/q/2    M-C/q/2   |
    A2/q/4     E3/q/3     A3/q/2    |
    D3/q/4     F3/q/3     A3/q/2    |
    G2/q/4     D3/q/3     F3/q/2    |
    C3/h./3
  `,
};

// Beethoven's melody (public domain) in a five-finger position, with an
// oom-pah Stradella accompaniment. The fingers are the same on all three
// instruments: C D E F G take 1 2 3 4 5.
export const ode: Song = {
  title: {
    uk: 'Ода до радості',
    en: 'Ode to Joy',
    pl: 'Oda do radości',
    de: 'Ode an die Freude',
    fr: 'Ode à la joie',
    it: 'Inno alla gioia',
    es: 'Himno de la alegría',
    'pt-BR': 'Ode à alegria',
    sl: 'Oda radosti',
    sr: 'Oda radosti',
    cs: 'Óda na radost',
    fi: 'Oodi ilolle',
  },
  composer: 'Ludwig van Beethoven',
  timeSignature: [4, 4],
  tempo: [{ bar: 1, bpm: 109.99990833340972 }],
  registers: { right: [], left: [] },
  expression: [
    { bar: 1, value: 0.65, shape: 'step' },
    { bar: 5, value: 0.8, shape: 'linear' },
    { bar: 'end', value: 0.6, shape: 'linear' },
  ],
  right: `
    E4/q/3/3   E4/q/3/3   F4/q/4/4   G4/q/5/5  |
    G4/q/5/5   F4/q/4/4   E4/q/3/3   D4/q/2/2  |
    C4/q/1/1   C4/q/1/1   D4/q/2/2   E4/q/3/3  |
    E4/q./3/3  D4/e/2/2   D4/h/2/2             |
    E4/q/3/3   E4/q/3/3   F4/q/4/4   G4/q/5/5  |
    G4/q/5/5   F4/q/4/4   E4/q/3/3   D4/q/2/2  |
    C4/q/1/1   C4/q/1/1   D4/q/2/2   E4/q/3/3  |
    D4/q./2/2  C4/e/1/1   C4/h/1/1
  `,
  left: `
    B-C/q/3  M-C/q/2  B-G/q/4  M-C/q/2  |
    B-G/q/3  7-G/q/2  B-D/q/4  7-G/q/2  |
    B-C/q/3  M-C/q/2  B-G/q/4  M-C/q/2  |
    B-G/q/3  7-G/q/2  B-D/q/4  7-G/q/2  |
    B-C/q/3  M-C/q/2  B-G/q/4  M-C/q/2  |
    B-G/q/3  7-G/q/2  B-D/q/4  7-G/q/2  |
    B-C/q/3  M-C/q/2  B-G/q/4  M-C/q/2  |
    B-G/q/3  7-G/q/2  B-C/q/3  M-C/q/2
  `,
};
