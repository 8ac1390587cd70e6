# The settings panel in "fi", 700 px wide, at its top and scrolled to its
# bottom: nothing cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look settings-fi-700-top fi 700 settings top compare
look settings-fi-700-bottom fi 700 settings bottom compare
exit $status
