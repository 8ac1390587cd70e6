/** What the symbol needs of a register: the pitch offset of each reed. */
export interface RegisterReeds {
  reeds: readonly { offset: number }[];
}

export interface RegisterSymbolProps {
  register: RegisterReeds;
  hand: 'R' | 'L';
  size?: number;
}

const DOT_XS: readonly (readonly number[])[] = [[], [12], [8.5, 15.5], [7, 12, 17]];

/** The dots of each row of the glyph: higher octave on top, unison in the middle, lower octave below. */
function registerDots(register: RegisterReeds): { x: number; y: number }[] {
  const rows: [number, number][] = [
    [6.3, register.reeds.filter((r) => r.offset > 0).length],
    [12, register.reeds.filter((r) => r.offset === 0).length],
    [17.7, register.reeds.filter((r) => r.offset < 0).length],
  ];
  return rows.flatMap(([y, count]) => DOT_XS[Math.min(count, 3)].map((x) => ({ x, y })));
}

/** The accordion register glyph: a circle with a dot for each sounding reed rank. */
export function RegisterSymbol({ register, hand, size = 18 }: RegisterSymbolProps) {
  return (
    <svg className="register-symbol" width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      <circle cx={12} cy={12} r={10.5} fill="none" stroke="currentColor" strokeWidth={1.4} />
      {hand === 'R' && (
        <>
          <line x1={2.6} y1={9} x2={21.4} y2={9} stroke="currentColor" strokeWidth={1} />
          <line x1={2.6} y1={15} x2={21.4} y2={15} stroke="currentColor" strokeWidth={1} />
        </>
      )}
      {registerDots(register).map(({ x, y }) => (
        <circle key={`${x},${y}`} cx={x} cy={y} r={1.9} fill="currentColor" />
      ))}
    </svg>
  );
}
