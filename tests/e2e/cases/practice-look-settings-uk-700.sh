# The settings panel in "uk", 700 px wide, at its top and scrolled to its
# bottom: nothing cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look settings-uk-700-top uk 700 settings top compare
look settings-uk-700-bottom uk 700 settings bottom compare
exit $status
