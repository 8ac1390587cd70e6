# The drags the shell keeps from the web view (built with the toolkit, so run here).
set -uo pipefail
tests="$(dirname "$DRIVER")/brevino_drop_tests"
[ -x "$tests" ] || { echo "not built: $tests"; exit 1; }
GSETTINGS_BACKEND=memory "$tests" --gtest_brief=1
