#!/usr/bin/env bash
# One command: install what building, running and testing need, build everything and
# run every suite (checks, web unit, native unit, fuzzing, end to end). The last line is the summed summary "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test || { echo "0 passed, 1 failed"; exit 1; }
if ! bash scripts/build.sh >build.log 2>&1; then
  tail -n 60 build.log
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
fi

passed=0 failed=0 skipped=0
add() { passed=$((passed + $1)); failed=$((failed + $2)); skipped=$((skipped + ${3:-0})); }

echo "== checks"
# Each check counts as one test: the linter, the type-check of the benchmarks,
# tools and end-to-end helpers, and the native code's formatting.
check() {
  local name="$1"; shift
  if out=$("$@" 2>&1); then
    echo "PASS $name"; add 1 0
  else
    echo "FAIL $name"; echo "$out" | tail -n 30 | sed 's/^/    /'; add 0 1
  fi
}
check eslint npx eslint .
check typecheck-tools npx tsc -p tsconfig.tools.json --noEmit
check clang-format bash scripts/check-format.sh

echo "== web unit tests"
mkdir -p build/reports
npx vitest run --reporter=dot --reporter=json --outputFile.json=build/reports/vitest.json
if [ -f build/reports/vitest.json ]; then
  read -r p f s < <(node -e '
    const r = require("./build/reports/vitest.json");
    console.log(r.numPassedTests, r.numFailedTests + (r.numRuntimeErrorTestSuites ?? 0) + r.numFailedTestSuites, r.numPendingTests + r.numTodoTests);')
  add "$p" "$f" "$s"
else
  add 0 1
fi

echo "== native unit tests"
ctest_out=$(ctest --test-dir build --output-on-failure -j"$(nproc)" 2>&1)
echo "$ctest_out" | tail -n 40
if line=$(echo "$ctest_out" | grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+'); then
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  t=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  s=$(echo "$ctest_out" | grep -cE '\*\*\*Skipped|Not Run' || true)
  add $((t - f - s)) "$f" "$s"
else
  add 0 1
fi

echo "== fuzzing"
# Each fuzz target counts as one test: built with clang apart from the g++ build, run for
# a bounded time from its committed seed corpus.
fuzz_out=$(bash tests/fuzz/run.sh 2>&1)
echo "$fuzz_out" | tail -n 20
if line=$(echo "$fuzz_out" | grep -E '^[0-9]+ passed, [0-9]+ failed' | tail -n 1); then
  add "$(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/')" "$(echo "$line" | sed -E 's/^[0-9]+ passed, ([0-9]+) failed.*/\1/')"
else
  add 0 1
fi

echo "== end-to-end tests"
e2e_out=$(bash tests/e2e/run.sh 2>&1)
echo "$e2e_out" | tail -n 60
if line=$(echo "$e2e_out" | grep -E '^[0-9]+ passed, [0-9]+ failed' | tail -n 1); then
  p=$(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/')
  f=$(echo "$line" | sed -E 's/^[0-9]+ passed, ([0-9]+) failed.*/\1/')
  s=$(echo "$line" | grep -oE '[0-9]+ skipped' | grep -oE '[0-9]+' || echo 0)
  add "$p" "$f" "$s"
else
  add 0 1
fi

# CI shows only the output's end: the failures come again there, whole.
failures=$( { [ -f build/reports/vitest.json ] && node -e '
    for (const f of require("./build/reports/vitest.json").testResults)
      for (const t of f.assertionResults) if (t.status === "failed") console.log("web unit: " + t.fullName);'
  echo "$ctest_out" | grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\)'
  echo "$e2e_out" | awk '/^(PASS|FAIL) /{p = /^FAIL /} /^[0-9]+ passed, /{p = 0} p'; } )
if [ -n "$failures" ]; then
  echo "== failures"
  echo "$failures"
fi

summary="$passed passed, $failed failed"
((skipped)) && summary+=", $skipped skipped"
echo "$summary"
((failed == 0))
