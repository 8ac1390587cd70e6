"""Records the run's null sink live until stopped (SIGTERM or SIGINT), then prints one
JSON line: the wall-clock moments (Unix seconds) at which sounds began, each the first
sample louder than the threshold after at least --quiet seconds below it, and since, the
moment of the recording's first sample (the monitor of a new recording may stay silent
for seconds on a busy machine; nothing before since was heard). The clock of
the recording is placed by the earliest block arrival that its sample count allows, so
a reader scheduled late does not make a sound look late; what remains is at most the
monitor's own latency.

    python3 sink_onsets.py SINK [--threshold -50] [--quiet 0.3]
"""
import argparse
import array
import json
import signal
import subprocess
import sys
import time


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("sink")
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--threshold", type=float, default=-50.0)
    parser.add_argument("--quiet", type=float, default=0.3)
    parser.add_argument("--settle", type=float, default=0.3)
    args = parser.parse_args()
    floor = 10 ** (args.threshold / 20) * 32768
    # A null sink with no stream renders nothing, and its monitor would skip that time:
    # a stream of silence keeps it running, so that samples count wall-clock time.
    zeros = subprocess.Popen(
        ["pacat", "--playback", "-d", args.sink, "--raw", "--format=s16le", f"--rate={args.rate}", "--channels=1"],
        stdin=open("/dev/zero", "rb"))
    rec = subprocess.Popen(
        ["parec", "-d", f"{args.sink}.monitor", "--format=s16le", f"--rate={args.rate}", "--channels=1",
         "--latency-msec=5", "--raw"], stdout=subprocess.PIPE)
    quiet_needed = int(args.quiet * args.rate)
    settle = int(args.settle * args.rate)
    # Each onset as [sample index, earliest moment so far].
    # since: the moment of the recording's first sample; a sound before it was never heard.
    state = {"below": quiet_needed, "total": 0, "onsets": [], "since": None}

    def finish(*_):
        rec.terminate()
        zeros.terminate()
        since = state["since"]
        print(json.dumps({"onsets": [round(at, 4) for _, at in state["onsets"]],
                          "since": None if since is None else round(since, 4)}), flush=True)
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    while True:
        block = rec.stdout.read1(4096)
        arrived = time.time()
        if not block:
            finish()
        samples = array.array("h")
        samples.frombytes(block[: len(block) - len(block) % 2])
        if state["since"] is None:
            state["since"] = arrived - len(samples) / args.rate
        for i, s in enumerate(samples):
            if abs(s) > floor:
                if state["below"] >= quiet_needed:
                    state["onsets"].append([state["total"] + i, float("inf")])
                state["below"] = 0
            else:
                state["below"] += 1
        state["total"] += len(samples)
        for onset in state["onsets"]:
            if state["total"] - onset[0] <= settle or onset[1] == float("inf"):
                onset[1] = min(onset[1], arrived - (state["total"] - onset[0]) / args.rate)


if __name__ == "__main__":
    sys.exit(main())
