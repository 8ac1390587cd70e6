# The settings panel in "en", 1280 px wide, at its top and scrolled to its
# bottom: nothing cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
look settings-en-1280-top en 1280 settings top compare
look settings-en-1280-bottom en 1280 settings bottom compare
exit $status
