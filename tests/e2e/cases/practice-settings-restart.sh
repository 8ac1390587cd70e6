# Every setting changed from the panel lasts across a restart: one run changes
# them all through the panel, a second run on the same profile reads the panel.
set -euo pipefail
practice="$E2E_DIR/practice"
profile="$CASE_TMP/profile"
first="$("$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" "$practice/settings-change.js" 2>"$CASE_TMP/first.log")"
expected='{"view":"player","labels":"finger","octaves":"scientific","names":"german","chords":"words","chordNotes":"full","metronome":false,"countIn":false,"lanes":false,"duplicates":true,"staff":false,"immersive":true,"immersiveDelay":5,"record":true,"recordFormat":"portrait","caption":false,"siteName":"my.example","demos":false,"zoomAreas":{},"hidden":{"R":false,"L":true},"silent":{"R":true,"L":false}}'
python3 - "$first" "$expected" <<'PY' || { echo "stored after the first run: $first"; exit 1; }
import json, sys
got, want = json.loads(sys.argv[1]), json.loads(sys.argv[2])
sys.exit(0 if got == want else 1)
PY
second="$("$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" "$practice/settings-read.js" 2>"$CASE_TMP/second.log")"
want='{"lang":"de","heading":"Einstellungen","demoSelect":false,"selects":["player","finger","german","words","full","scientific","portrait","de"],"checks":[true,false,false,false,true,true,false,true,true,false,false],"delay":"5","site":["","my.example"]}'
python3 - "$second" "$want" <<'PY' || { echo "after the restart: $second"; echo "expected: $want"; exit 1; }
import json, sys
got, want = json.loads(sys.argv[1]), json.loads(sys.argv[2])
sys.exit(0 if got == want else 1)
PY
echo ok
