# The settings panel in "en", 700 px wide, at its top and scrolled to its
# bottom: nothing cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look settings-en-700-top en 700 settings top compare
look settings-en-700-bottom en 700 settings bottom compare
exit $status
