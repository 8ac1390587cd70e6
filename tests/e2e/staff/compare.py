#!/usr/bin/env python3
# Compares two PNG snapshots within a small tolerance, per pixel on the colour channels
# (alpha is ignored). Exit 0 when they match.
# usage: compare.py GOT.png WANT.png
import struct
import sys
import zlib


def rgb(path):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG to (width, height, RGB bytes)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG file')
    pos, idat, head = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', chunk)
        elif kind == b'IDAT':
            idat.append(chunk)
        elif kind == b'IEND':
            break
        pos += 12 + length
    if head is None:
        raise SystemExit(f'{path}: no header')
    w, h, depth, colour, _, _, interlace = head
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit(f'{path}: only 8-bit RGB or RGBA without interlacing is read')
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b''.join(idat))
    stride = w * bpp
    out = bytearray(w * h * 3)
    prev = bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            raise SystemExit(f'{path}: bad filter {kind}')
        if bpp == 3:
            out[y * w * 3:(y + 1) * w * 3] = line
        else:
            row = out[y * w * 3:(y + 1) * w * 3]
            row[0::3], row[1::3], row[2::3] = line[0::4], line[1::4], line[2::4]
            out[y * w * 3:(y + 1) * w * 3] = row
        prev = line
    return w, h, bytes(out)


got_w, got_h, got = rgb(sys.argv[1])
want_w, want_h, want = rgb(sys.argv[2])
if (got_w, got_h) != (want_w, want_h):
    raise SystemExit(f'size {got_w}x{got_h}, reference {want_w}x{want_h}')
n = got_w * got_h
total = 0
far = 0
for i in range(0, 3 * n, 3):
    d = max(abs(got[i] - want[i]), abs(got[i + 1] - want[i + 1]), abs(got[i + 2] - want[i + 2]))
    total += d
    if d > 48:
        far += 1
mean = total / n
share = far / n
print(f'mean difference {mean:.3f}, pixels far off {100 * share:.3f} %')
# Antialiasing and text rendering may move a little; a wrong glyph or a shifted strip does not stay under these.
sys.exit(0 if mean <= 0.3 and share <= 0.0001 else 1)
