#!/usr/bin/env bash
# One command: install what building and running need and is missing, build the
# program, and start the player. After that, build/app/brevino starts it again at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --app
exec build/app/brevino
