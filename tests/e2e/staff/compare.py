#!/usr/bin/env python3
# Compares two PNG snapshots within a small tolerance: decoded to PPM by
# `convert FILE.png ppm:-`, then per pixel. Exit 0 when they match.
# usage: compare.py GOT.png WANT.png
import subprocess
import sys


def ppm(path):
    data = subprocess.run(['convert', path, 'ppm:-'], check=True, capture_output=True).stdout
    # Header: P6, width, height, maxval, each separated by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or int(fields[3]) != 255:
        raise SystemExit(f'{path}: not an 8-bit PPM')
    return int(fields[1]), int(fields[2]), data[pos + 1:]


got_w, got_h, got = ppm(sys.argv[1])
want_w, want_h, want = ppm(sys.argv[2])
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
