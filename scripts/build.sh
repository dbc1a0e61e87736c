#!/usr/bin/env bash
# Configures and builds one variant: build.sh QT_MAJOR BUILD_DIR [cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
major=$1 dir=$2
shift 2
cmake -S "$root" -B "$dir" -DQT_MAJOR="$major" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
