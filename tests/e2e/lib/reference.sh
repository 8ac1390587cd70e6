# Sourced by the cases that hold snapshots against references:
#   against_reference GOT.png REF.png UPDATE
# compares GOT.png with REF.png within staff/compare.py's tolerance or, when UPDATE is
# not empty, writes GOT.png as the new reference. On a mismatch it says why and returns 1.
against_reference() {
  local got=$1 ref=$2 update=$3
  local name
  name="$(basename "$ref" .png)"
  if [ -n "$update" ]; then
    cp "$got" "$ref"
    echo "$name: reference written"
  elif [ ! -f "$ref" ]; then
    echo "$name: no reference snapshot"
    return 1
  else
    python3 "$E2E_DIR/staff/compare.py" "$got" "$ref" >"${got%.png}.cmp" || { echo "$name: $(cat "${got%.png}.cmp")"; return 1; }
  fi
}
