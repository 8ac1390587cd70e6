#!/usr/bin/env bash
# Builds the fuzz targets with clang++-14 (libFuzzer, AddressSanitizer, UBSan) apart from
# the g++ build, then runs each for a bounded time from its committed seed corpus.
#   bash tests/fuzz/run.sh [SECONDS]      (default 30 per target; after scripts/build.sh)
# One line per target, "PASS name (N executions)" or "FAIL name", then "N passed, N failed".
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-30}"
out="$root/build/fuzz"
gen="$root/build/config/generated"
mkdir -p "$out"

cxx=clang++-14
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
  -Wall -Wextra -Werror -I"$root" -I"$gen")
shell_core=("$root"/shell/ipc/ipc_message.cpp "$root"/shell/core/plugin.cpp "$root"/shell/ipc/upload_table.cpp "$root"/shell/ipc/upload_room.cpp "$root"/shell/files/body_file.cpp "$root"/shell/files/temp_name.cpp "$root"/shell/plugins/event_bus.cpp
  "$root"/config/json_document.cpp)
config_core=("$root"/shell/ipc/acl.cpp "$root"/config/{capability,permission_manifest}.cpp "$root"/plugins/placard/json_text.cpp
  "$gen/config/permission_sources.cpp")
placard=("$root"/plugins/placard/{json_text,models,error,state,desktop,lib,commands}.cpp)
declare -A sources=(
  [placard_fuzz]="$here/placard_fuzz.cpp ${placard[*]} ${shell_core[*]}"
  [ipc_request_fuzz]="$here/ipc_request_fuzz.cpp ${shell_core[*]} ${config_core[*]}"
)
headers=("$root"/plugins/placard/*.hpp "$root"/shell/*/*.hpp "$root"/shell/plugins/*.hpp "$root"/config/*.hpp)

passed=0 failed=0
if ! command -v "$cxx" >/dev/null || [ ! -f "$gen/config/permission_sources.cpp" ]; then
  echo "clang++-14 or the main build is missing (bash scripts/setup.sh --test; bash scripts/build.sh)"
  echo "0 passed, 2 failed"
  exit 1
fi

# Each source compiled once into build/fuzz/obj, in parallel, when it or a header changed.
newest_header=$(ls -t "${headers[@]}" | head -n 1)
compile() {  # source -> object path on stdout; nonzero when it does not compile
  local src="$1" obj="$out/obj/$(echo "$1" | sed "s#^$root/##; s#/#_#g").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ "$newest_header" -nt "$obj" ]; then
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" 2>"$obj.log" || { cat "$obj.log" >&2; return 1; }
  fi
}
mkdir -p "$out/obj"
: >"$out/build.log"
all_sources=$(printf '%s\n' ${sources[placard_fuzz]} ${sources[ipc_request_fuzz]} | sort -u)
build_failed=0
for src in $all_sources; do
  compile "$src" 2>>"$out/build.log" &
done
for job in $(jobs -p); do wait "$job" || build_failed=1; done

for name in placard_fuzz ipc_request_fuzz; do
  read -r -a files <<<"${sources[$name]}"
  objs=()
  for f in "${files[@]}"; do objs+=("$out/obj/$(echo "$f" | sed "s#^$root/##; s#/#_#g").o"); done
  bin="$out/$name"
  if ((build_failed)) || ! "$cxx" "${flags[@]}" "${objs[@]}" -o "$bin" 2>"$out/$name.build.log"; then
    echo "FAIL $name (build)"; tail -n 20 "$out/build.log" "$out/$name.build.log" 2>/dev/null | sed 's/^/    /'
    failed=$((failed + 1)); continue
  fi
  # New inputs go to a scratch folder; the committed seeds are read only.
  work="$(mktemp -d /tmp/brevino-fuzz.XXXXXX)"
  log="$out/$name.log"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -dict="$here/$name.dict" -artifact_prefix="$out/$name-" "$work" "$here/corpus/$name" >"$log" 2>&1
  rc=$?
  rm -rf "$work"
  execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  if ((rc == 0)); then
    echo "PASS $name ($execs executions in ${seconds}s)"; passed=$((passed + 1))
  else
    echo "FAIL $name (exit $rc)"; grep -E 'ERROR|SUMMARY|runtime error|deadly signal' "$log" | head -n 20 | sed 's/^/    /'
    ls "$out/$name-"* 2>/dev/null | sed 's/^/    input: /'
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
