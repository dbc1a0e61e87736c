#!/usr/bin/env bash
# Builds the Qt 6 suite with a sanitizer (clang) and runs it under a private Xvfb:
#   bash scripts/sanitize.sh address [ctest args...]   AddressSanitizer, UndefinedBehaviorSanitizer,
#                                                      LeakSanitizer; also builds and runs the fuzz targets
#   bash scripts/sanitize.sh thread [ctest args...]    ThreadSanitizer (tests/tsan.supp)
# Build folders: build-asan, build-tsan (SANITIZE_BUILD overrides). Reports make
# the tests fail; the end prints how many reports of each kind the logs hold.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

kind=${1:?usage: sanitize.sh address|thread [ctest args...]}
shift
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
case "$kind" in
  address)
    build=${SANITIZE_BUILD:-build-asan}
    flags=(-DR417_SANITIZE=address,undefined -DR417_FUZZ=ON) ;;
  thread)
    build=${SANITIZE_BUILD:-build-tsan}
    flags=(-DR417_SANITIZE=thread) ;;
  *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac
CC=clang-14 CXX=clang++-14 bash scripts/build.sh 6 "$build" "${flags[@]}" -DR417_BENCH=OFF -DR417_WERROR=$werror

# A private X server unless the caller hands its own over (SANITIZE_OWN_X=0).
if [ -z "${DISPLAY:-}" ] || [ "${SANITIZE_OWN_X:-1}" != 0 ]; then
  source scripts/xvfb.sh
  start_private_xvfb 141 200
fi
export LIBGL_ALWAYS_SOFTWARE=1

status=0
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 600 "$@" >"$build/sanitize.log" 2>&1 || status=1
grep -E '^[0-9]+% tests passed|^ *[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted)\)|Total Test time' \
  "$build/sanitize.log" || true
log=$build/Testing/Temporary/LastTest.log
count() { grep -c -E "$1" "$log" 2>/dev/null || true; }
echo "reports: ASan $(count '^==[0-9]+==ERROR: AddressSanitizer') UBSan $(count 'runtime error:')" \
  "LSan $(count '^==[0-9]+==ERROR: LeakSanitizer') TSan $(count '^WARNING: ThreadSanitizer')"
[ $status -eq 0 ] || echo "failures: see $build/sanitize.log"
exit $status
