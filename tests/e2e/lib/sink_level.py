"""Loudness of a raw recording from the run's null sink (s16le mono).

Prints one JSON object: the recording's length, its peak, and the sounding stretches
(windows whose RMS is above the threshold, joined across gaps shorter than --join)
as [start, end] seconds from the recording's start.
"""
import argparse
import array
import json
import math
import sys


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--window", type=float, default=0.02, help="seconds per window")
    parser.add_argument("--threshold", type=float, default=-50.0, help="dBFS a window must pass to sound")
    parser.add_argument("--join", type=float, default=0.3, help="gaps shorter than this join two stretches")
    args = parser.parse_args()

    samples = array.array("h")
    with open(args.file, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    size = max(1, int(args.rate * args.window))
    floor = 10 ** (args.threshold / 20) * 32768
    stretches: list[list[float]] = []
    peak = 0
    for start in range(0, len(samples) - size + 1, size):
        chunk = samples[start:start + size]
        peak = max(peak, max(abs(s) for s in chunk))
        rms = math.sqrt(sum(s * s for s in chunk) / size)
        if rms < floor:
            continue
        t0, t1 = start / args.rate, (start + size) / args.rate
        if stretches and t0 - stretches[-1][1] < args.join:
            stretches[-1][1] = t1
        else:
            stretches.append([t0, t1])
    print(json.dumps({
        "seconds": round(len(samples) / args.rate, 3),
        "peakDb": round(20 * math.log10(peak / 32768), 1) if peak else None,
        "stretches": [[round(a, 3), round(b, 3)] for a, b in stretches],
    }))
    return 0


if __name__ == "__main__":
    sys.exit(main())
