const paths = {
  play: 'M8 5.5v13l11-6.5z',
  pause: 'M7 5h4v14H7zM13 5h4v14h-4z',
  toStart: 'M6 5h2v14H6zM19 5v14L9 12z',
  barBack: 'M11 5v14L3 12zM21 5v14l-8-7z',
  barForward: 'M3 5v14l8-7zM13 5v14l8-7z',
  open: 'M4 5h6l2 2h8v12H4z',
  library: 'M5 3h12a2 2 0 0 1 2 2v14H7a2 2 0 0 0-2 2zm2 2v11.2c.3-.1.6-.2 1-.2h9V5zM8 7h8v2H8z',
  loop: 'M7 7h10v3l4-4-4-4v3H5v6h2zM17 17H7v-3l-4 4 4 4v-3h12v-6h-2z',
  metronome: 'M9.6 4h4.8l3.4 16H6.2zM5 20.5h14V22H5zM11.3 15.6l6-10.8 1.3.7-6 10.8z',
  settings:
    'M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7zm8.4 2.3-2-.4a6.7 6.7 0 0 0-.7-1.6l1.1-1.7-1.7-1.7-1.7 1.1a6.7 6.7 0 0 0-1.6-.7l-.4-2h-2.4l-.4 2a6.7 6.7 0 0 0-1.6.7L7.3 5.4 5.6 7.1l1.1 1.7a6.7 6.7 0 0 0-.7 1.6l-2 .4v2.4l2 .4c.2.6.4 1.1.7 1.6l-1.1 1.7 1.7 1.7 1.7-1.1c.5.3 1 .5 1.6.7l.4 2h2.4l.4-2c.6-.2 1.1-.4 1.6-.7l1.7 1.1 1.7-1.7-1.1-1.7c.3-.5.5-1 .7-1.6l2-.4z',
} as const;

export type IconName = keyof typeof paths;

export interface IconProps {
  name: IconName;
  size?: number;
}

/** A pictogram in the text colour; the button around it carries the label. */
export function Icon({ name, size = 24 }: IconProps) {
  const d: string | undefined = Object.hasOwn(paths, name) ? paths[name] : undefined;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      {d !== undefined && <path d={d} />}
    </svg>
  );
}
