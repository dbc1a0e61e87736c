#!/usr/bin/env bash
# Installs what is needed, builds both variants (Qt 6 and Qt 5) and runs the
# whole suite under a private Xvfb: unit, Qt, libobs tiers and the end-to-end
# test in the real OBS Studio; then the Qt 6 suite under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (clang) with each fuzz target run
# briefly on its corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
bash scripts/build.sh 6 build -DR417_WERROR=$werror
bash scripts/build.sh 5 build-qt5 -DR417_WERROR=$werror -DR417_BENCH=OFF

# A private X server for libobs (EGL on X11) and the host application.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1

status=0
ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300 || status=1
ctest --test-dir build-qt5 -j"$(nproc)" --output-on-failure --timeout 300 || status=1
SANITIZE_OWN_X=0 bash scripts/sanitize.sh address || status=1
exit $status
