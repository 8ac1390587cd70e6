#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format; prints the files that differ and
# exits 1 when there is any.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed (bash scripts/setup.sh --test)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.cc' '*.h')
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ "${#bad[@]}" -gt 0 ]; then
  echo "not formatted (clang-format -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "${#files[@]} C++ files formatted"
