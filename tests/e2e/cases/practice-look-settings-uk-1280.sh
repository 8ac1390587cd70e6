# The settings panel in "uk", 1280 px wide, at its top and scrolled to its
# bottom: nothing cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look settings-uk-1280-top uk 1280 settings top compare
look settings-uk-1280-bottom uk 1280 settings bottom compare
exit $status
