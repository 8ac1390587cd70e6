"""Stretches of exact silence in a raw recording from the run's null sink (s16le mono).

Splits the recording into sounding parts at silences of at least --split seconds (the
pauses between plays), and prints one JSON object: each part's [start, end] in seconds
from the recording's start, and the exact silences of at least --min seconds inside it,
as [start, length] — where the sound stopped reaching the sink while it should have.
"""
import argparse
import array
import json
import sys


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--min", type=float, default=0.02)
    parser.add_argument("--split", type=float, default=1.0)
    args = parser.parse_args()
    samples = array.array("h")
    with open(args.file, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) - len(data) % 2])
    if sys.byteorder != "little":
        samples.byteswap()
    # Runs of exact zeros, as [first, past-last] sample indices.
    runs = []
    start = None
    for i, s in enumerate(samples):
        if s == 0:
            if start is None:
                start = i
        elif start is not None:
            runs.append((start, i))
            start = None
    if start is not None:
        runs.append((start, len(samples)))
    split = int(args.split * args.rate)
    shortest = int(args.min * args.rate)
    parts = []
    sound_from = None
    inner = []
    cursor = 0
    for a, b in runs + [(len(samples), len(samples) + split)]:
        if a > cursor and sound_from is None:
            sound_from = cursor
        if b - a >= split or a >= len(samples):
            if sound_from is not None:
                parts.append({"part": [round(sound_from / args.rate, 3), round(a / args.rate, 3)], "silences": inner})
            sound_from, inner = None, []
        elif sound_from is not None and b - a >= shortest:
            inner.append([round(a / args.rate, 3), round((b - a) / args.rate, 3)])
        cursor = b
    print(json.dumps({"seconds": round(len(samples) / args.rate, 3), "parts": parts}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
