#!/usr/bin/env bash
# Draws every snapshot of the draw cases in the web view and writes the PNGs
# to DIR (default: the committed references, tests/e2e/reference). Look at
# them before committing new references.
#   bash tests/e2e/draw/pictures.sh [DIR] [NAME-FILTER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
dir="${1:-$root/tests/e2e/reference}"
filter="${2:-}"
work="$(mktemp -d /tmp/brevino-draw-pictures.XXXXXX)"
trap 'rm -rf "$work"' EXIT
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/draw/page.ts BrevinoDrawTest "$work/draw.js")
{ cat "$work/draw.js"; echo "return BrevinoDrawTest.pictures($(node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$filter"));"; } >"$work/run.js"
HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$root/build/tests/brevino-page-driver" --script-timeout 120 "$work/run.js" >"$work/out.json" 2>"$work/stderr" \
  || { tail -n 20 "$work/stderr" >&2; head -c 2000 "$work/out.json"; exit 1; }
node "$here/tool.mjs" save "$work/out.json" "$dir"
