# Sourced by a benchmark script, with the script's arguments: runs the script again under
# a display of its own (once), with the web view's software rendering, and gives it a
# scratch folder $work that is removed at exit.
#   . "$root/bench/lib/under-xvfb.sh" "$@"
if [ -z "${BREVINO_BENCH_INNER:-}" ]; then
  export BREVINO_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
work="$(mktemp -d "/tmp/brevino-bench-$(basename "$0" .sh).XXXXXX")"
trap 'rm -rf "$work"' EXIT
