# localStorage survives a restart: two runs of the application on one profile.
set -euo pipefail
profile="$CASE_TMP/profile"
cat >"$CASE_TMP/write.js" <<'JS'
localStorage.setItem('brevino.e2e', 'kept-42');
return localStorage.getItem('brevino.e2e');
JS
cat >"$CASE_TMP/read.js" <<'JS'
return localStorage.getItem('brevino.e2e');
JS
first="$("$DRIVER" --profile "$profile" "$CASE_TMP/write.js")"
second="$("$DRIVER" --profile "$profile" "$CASE_TMP/read.js")"
fresh="$("$DRIVER" --profile "$CASE_TMP/other" "$CASE_TMP/read.js")"
echo "first=$first second=$second fresh=$fresh"
ls "$profile/data/com.brevino.player" >/dev/null
[ "$first" == '"kept-42"' ] && [ "$second" == '"kept-42"' ] && [ "$fresh" == 'null' ]
