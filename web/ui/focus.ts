// A piece chosen in a list or a dialog gives the keyboard back to the page: a focused
// select or input keeps its keys to itself, so the shortcuts would not act until a click.

/** Takes the focus from whatever holds it, back to the page. */
export function focusPage(): void {
  const held = typeof document === 'undefined' ? null : document.activeElement;
  if (held instanceof HTMLElement && held !== document.body) held.blur();
}
