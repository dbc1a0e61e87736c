#!/usr/bin/env bash
# Formats the tracked C and C++ sources with the tree's .clang-format (OBS's
# style). format.sh --check lists the files that differ and fails when any do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

check=0
if [ "${1:-}" = "--check" ]; then check=1; fi
tool=${CLANG_FORMAT:-clang-format}

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
status=0
for f in "${files[@]}"; do
	if [ $check = 1 ]; then
		if ! "$tool" --style=file "$f" | cmp -s - "$f"; then
			echo "$f"
			status=1
		fi
	else
		"$tool" --style=file -i "$f"
	fi
done
exit $status
