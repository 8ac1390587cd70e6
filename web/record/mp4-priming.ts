// The AAC priming as iTunes tells it in an MP4 ("iTunSMPB"), beside the edit list that
// skips it. ffmpeg ignores the start of an edit list in a fragmented file (it shifts the
// times but plays the priming), while it skips the samples this field names; GStreamer
// and Chromium follow the edit list and do not skip twice.

const text = new TextEncoder();

function box(type: string, ...parts: Uint8Array[]): Uint8Array {
  const size = 8 + parts.reduce((n, p) => n + p.length, 0);
  const out = new Uint8Array(size);
  new DataView(out.buffer).setUint32(0, size);
  out.set(text.encode(type), 4);
  let at = 8;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const zeros = (n: number) => new Uint8Array(n);
const hex = (n: number, digits: number) => n.toString(16).toUpperCase().padStart(digits, '0');

/**
 * The contents of a `meta` box (under the movie's `udta`) whose item list holds the
 * iTunSMPB of `priming` samples. A streamed take knows neither its end padding nor its
 * length when this is written: both are 0, which readers take as unknown.
 */
export function primingMeta(priming: number): Uint8Array {
  const value = ` 00000000 ${hex(priming, 8)} 00000000 ${hex(0, 16)}`;
  const handler = box('hdlr', zeros(8), text.encode('mdirappl'), zeros(9));
  const freeform = box(
    '----',
    box('mean', zeros(4), text.encode('com.apple.iTunes')),
    box('name', zeros(4), text.encode('iTunSMPB')),
    box('data', Uint8Array.of(0, 0, 0, 1), zeros(4), text.encode(value)),
  );
  const meta = box('meta', zeros(4), handler, box('ilst', freeform));
  // mediabunny writes the box header itself.
  return meta.subarray(8);
}
