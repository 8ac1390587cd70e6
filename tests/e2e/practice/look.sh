# Sourced by the look cases: look NAME LANG WIDTH WHAT [SCROLL] [compare]
# runs the page in a frame of WIDTH × 800 in LANG, checks that nothing in the
# panel or dialog is cut off or overlaps, saves the snapshot as
# $CASE_TMP/NAME.png and, with "compare", checks it against practice/ref/NAME.png
# (write new references with BREVINO_UPDATE_PRACTICE_REFS=1 after reading them).
practice="$E2E_DIR/practice"
. "$E2E_DIR/lib/reference.sh"
status=0
look() {
  local name=$1 lang=$2 width=$3 what=$4 scroll=${5:-top} compare=${6:-}
  local script="$CASE_TMP/$name.js"
  { echo "const LOOK = { lang: '$lang', width: $width, what: '$what', scroll: '$scroll' };"; cat "$practice/look.js"; } >"$script"
  local out
  out="$("$DRIVER" --init-script "$E2E_DIR/lib/page.js" --init-script "$practice/frame.js" --snapshot "$CASE_TMP/$name.png" "$script" 2>"$CASE_TMP/$name.log")" || { echo "$name: $out"; status=1; return; }
  [ "$out" = true ] || { echo "$name: $out"; status=1; }
  [ -n "$compare" ] || return 0
  against_reference "$CASE_TMP/$name.png" "$practice/ref/$name.png" "${BREVINO_UPDATE_PRACTICE_REFS:-}" || status=1
}
