#!/usr/bin/env bash
# Takes docs/playing.png, the README's picture: a demo playing in the real window, with
# the end-to-end runs' own font configuration so that the text draws the same on every
# machine. Run after a build (bash scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
driver="$root/build/tests/brevino-page-driver"
out="$root/docs/playing.png"
[ -x "$driver" ] || { echo "the page driver is not built (bash scripts/build.sh)"; exit 1; }
work="$(mktemp -d /tmp/brevino-screenshot.XXXXXX)"
trap 'rm -rf "$work"' EXIT

cat >"$work/play.js" <<'JS'
await chooseDemo('button-accordion-demo');
if (!(await until(() => $('footer.transport')))) throw new Error('the demo did not open');
await wait(300);
$('[data-action="play"]').click();
if (!(await until(() => Number($('.seek').value) > 2))) throw new Error('the demo did not play');
return true;
JS

mkdir -p "$work/home"
HOME="$work/home" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$driver" --init-script "$root/tests/e2e/lib/page.js" --snapshot "$work/playing.png" "$work/play.js" >"$work/out" 2>"$work/log" ||
  { cat "$work/out" "$work/log"; exit 1; }
[ "$(cat "$work/out")" = true ] || { cat "$work/out"; exit 1; }

# The snapshot's pixel data packed again at zlib's best level, the other chunks as they are.
python3 - "$work/playing.png" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, chunks, idat = 8, [], b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    pos += 12 + length
    if kind == b'IDAT':
        idat += body
        if not any(k == b'IDAT' for k, _ in chunks): chunks.append((b'IDAT', None))
    else:
        chunks.append((kind, body))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
packed = zlib.compress(zlib.decompress(idat), 9)
with open(sys.argv[2], 'wb') as f:
    f.write(data[:8] + b''.join(chunk(k, packed if k == b'IDAT' else b) for k, b in chunks))
PY
echo "$out: $(($(stat -c %s "$out") / 1024)) KiB"
