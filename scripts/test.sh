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
source scripts/xvfb.sh
start_private_xvfb 90 140
export LIBGL_ALWAYS_SOFTWARE=1

status=0
ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300 || status=1
ctest --test-dir build-qt5 -j"$(nproc)" --output-on-failure --timeout 300 || status=1
SANITIZE_OWN_X=0 bash scripts/sanitize.sh address || status=1
exit $status
