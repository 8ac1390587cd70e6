# Sourced by the benchmarks that run the program: resident memory of a process and all
# its descendants, printed as "MiB processes".
tree_rss() {
  local pids=("$1") i=0 total=0 kids
  while ((i < ${#pids[@]})); do
    kids="$(ps -o pid= --ppid "${pids[$i]}" 2>/dev/null || true)"
    for k in $kids; do pids+=("$k"); done
    i=$((i + 1))
  done
  for p in "${pids[@]}"; do
    local kb
    kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)"
    total=$((total + ${kb:-0}))
  done
  echo "$((total / 1024)) ${#pids[@]}"
}
