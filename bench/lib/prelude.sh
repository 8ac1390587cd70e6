# Sourced by the benchmarks that drive the real page: the checkout's root, the page
# driver (BREVINO_DRIVER names another) and a work folder that goes when the script ends.
#   . "$(dirname "$0")/../lib/prelude.sh" NAME
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
driver="${BREVINO_DRIVER:-$root/build/tests/brevino-page-driver}"
[ -x "$driver" ] || { echo "build the page driver first (bash scripts/build.sh)" >&2; exit 2; }
work="$(mktemp -d "/tmp/brevino-$1.XXXXXX")"
trap 'rm -rf "$work"' EXIT
