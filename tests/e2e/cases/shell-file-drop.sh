# A file dragged onto the window must not replace the page (a real drag through XTest).
set -uo pipefail
tests="$(dirname "$DRIVER")/brevino_drop_tests"
[ -x "$tests" ] || { echo "not built: $tests"; exit 1; }
GSETTINGS_BACKEND=memory "$tests" --gtest_brief=1
