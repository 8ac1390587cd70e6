# The plugins' toolkit-level tests (the GTK save dialog, the file manager over a private
# D-Bus session) need the display this runner provides.
set -uo pipefail
tests="$(dirname "$DRIVER")/brevino_gtk_tests"
[ -x "$tests" ] || { echo "not built: $tests"; exit 1; }
GSETTINGS_BACKEND=memory "$tests" --gtest_brief=1 2>&1 | grep -v 'dbus-daemon.*fd limit'
exit "${PIPESTATUS[0]}"
