#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) and runs each on its seed corpus for SECONDS (default 60):
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# TARGET is a name from tests/fuzz (grade_mask for grade_mask_fuzz.cpp); all
# targets without one. New inputs go to BUILD/fuzz-work/<target>/corpus (the
# seeds in the tree are only read); a crash leaves its input in
# BUILD/fuzz-work/<target>/ and makes the script fail. FUZZ_BUILD picks the
# build folder (default build-fuzz), FUZZ_JOBS how many targets run at once
# (default: all), FUZZ_RUNS a number of executions after which a target stops
# (SECONDS still bounds it). One line per target: name, executions, new inputs,
# result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-build-fuzz}

if [ ! -e "$build/CMakeCache.txt" ] || ! grep -q '^R417_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DQT_MAJOR=6 -DR417_FUZZ=ON \
    -DR417_SANITIZE=address,undefined -DR417_TESTS=OFF -DR417_BENCH=OFF >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do n=$(basename "$f" _fuzz.cpp); targets+=("$n"); done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

run_one() {
  local name=$1 work="$build/fuzz-work/$1"
  mkdir -p "$work/corpus"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/")
  [ -n "${FUZZ_RUNS:-}" ] && args+=(-runs="$FUZZ_RUNS")
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="tests/fuzz/$name.dict")
  local rc=0
  "$build/tests/fuzz/${name}_fuzz" "${args[@]}" "$work/corpus" "tests/fuzz/corpus/$name" >"$work/log" 2>&1 || rc=$?
  local execs units
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  units=$(sed -n 's/^stat::new_units_added: *//p' "$work/log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "$name executions ${execs:-?} new_inputs ${units:-?} clean"
  else
    echo "$name executions ${execs:-?} new_inputs ${units:-?} FAILED rc $rc (log: $work/log)"
    grep -m5 -E 'ERROR|fuzz check failed|runtime error|Test unit written' "$work/log" | sed 's/^/  /'
  fi
  return $rc
}

jobs=${FUZZ_JOBS:-${#targets[@]}}
status=0
pids=()
names=()
for name in "${targets[@]}"; do
  run_one "$name" >"$build/fuzz-work-$name.summary" 2>&1 &
  pids+=($!)
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
done
# A target's result is its summary: the shell may have reaped a job that ended
# while later ones were started, and then has no status left for it.
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" 2>/dev/null || true
  summary="$build/fuzz-work-${names[$i]}.summary"
  cat "$summary"
  grep -q ' clean$' "$summary" || status=1
  rm -f "$summary"
done
exit $status
