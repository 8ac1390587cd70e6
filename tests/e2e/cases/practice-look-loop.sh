# The loop dialog at 1280 and 700 px in English, Finnish and Ukrainian: it fits
# the window and nothing in it is cut off or overlaps (it sits over the stage,
# whose drawing has tests of its own, so there is no reference picture).
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look loop-en-1280 en 1280 loop
look loop-fi-1280 fi 1280 loop
look loop-fi-700 fi 700 loop
look loop-uk-700 uk 700 loop
exit $status
