#!/usr/bin/env bash
# The memory a take costs, against its length: landscape takes of 1 and 10 minutes (each
# beside the same playback without recording) in the 1280 × 800 window.
#   bash bench/record/memory.sh [SHORT LONG]   (seconds; default 60 600)
# The take goes to the disk as it is made, so its length costs nothing: prints the extra
# peak of each, how much it grew against how much the file grew, and the target
#   the long take's extra peak <= 1.1 x the short one's.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
short="${1:-60}" long="${2:-600}"
work="$(mktemp -d /tmp/brevino-record-memory.XXXXXX)"
trap 'rm -rf "$work"' EXIT
for s in "$short" "$long"; do
  BREVINO_RECORD_SHAPES=landscape bash "$root/bench/record/run.sh" "$s" window >"$work/$s.out" || true
  tail -n 1 "$work/$s.out"
done
python3 - "$work/$short.out" "$work/$long.out" <<'PY'
import json, sys
take = lambda f: json.loads(open(f).read().splitlines()[-1])['summary']['window']['landscape']
a, b = take(sys.argv[1]), take(sys.argv[2])
grew, file_grew = b['extraPeakMiB'] - a['extraPeakMiB'], b['fileMiB'] - a['fileMiB']
slope = grew / file_grew if file_grew > 0 else float('nan')
out = {
    'short': {'fileMiB': a['fileMiB'], 'extraPeakMiB': a['extraPeakMiB'], 'perProcess': a['extraPeakMiBPerProcess']},
    'long': {'fileMiB': b['fileMiB'], 'extraPeakMiB': b['extraPeakMiB'], 'perProcess': b['extraPeakMiBPerProcess']},
    'growthPerFileMiB': round(slope, 2),
    'longAgainstShort': round(b['extraPeakMiB'] / a['extraPeakMiB'], 2) if a['extraPeakMiB'] > 0 else None,
    'ok': b['extraPeakMiB'] <= 1.1 * max(a['extraPeakMiB'], 0),
}
print(json.dumps({'memory': out}))
sys.exit(0 if out['ok'] else 1)
PY
