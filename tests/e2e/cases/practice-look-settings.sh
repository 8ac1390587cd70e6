# The settings panel in each language at each width, at its top and scrolled to its
# bottom: nothing cut off or overlapping, and the look as in the references.
set -uo pipefail
. "$E2E_DIR/practice/look.sh"
for lang in en fi uk; do
  for width in 1280 700; do
    for scroll in top bottom; do
      look "settings-$lang-$width-$scroll" "$lang" "$width" settings "$scroll" compare
    done
  done
done
exit $status
