#!/usr/bin/env bash
# The page's longest stall while it opens packages, in the real window (needs the
# built page driver):
#   bash bench/package-open/run.sh
# Opens, through the Open dialog's file input, the three demos, a file that is no
# archive, valid pieces of 5,000 presses and of as many as the reader takes, and
# hostile packages (zip bombs in each document and near the largest file read,
# titles of 1 and 10 MB, 1,000 arrangements, 700,000 notes, a valid piece at every
# bound of the reader). For each: the longest gap between turns of a zero-delay timer chain from
# the choice until half a second after the outcome showed, and the time until it
# showed. Prints JSON; exit status 1 when an outcome is wrong or a stall is over
# the target (100 ms).
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" package-open-bench
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/package-open/page.ts BrevinoPackageOpenBench "$work/bench.js")
{ cat "$work/bench.js"; echo "return await BrevinoPackageOpenBench.run();"; } >"$work/run.js"
out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --script-timeout 900 "$work/run.js" 2>"$work/stderr")" \
  || { tail -n 20 "$work/stderr" >&2; echo "$out"; exit 1; }
node -e 'console.log(JSON.stringify(JSON.parse(process.argv[1]), null, 1))' "$out"
grep -q '"ok":true' <<<"$out"
