# The Open dialog at 1280 and 700 px in English, Finnish and Ukrainian: nothing
# cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look open-en-1280 en 1280 open top compare
look open-fi-1280 fi 1280 open top compare
look open-fi-700 fi 700 open top compare
look open-uk-700 uk 700 open top compare
exit $status
