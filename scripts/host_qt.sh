#!/usr/bin/env bash
# Prints the Qt major version the installed OBS Studio was built with (5 or 6).
set -euo pipefail
obs=$(command -v obs || true)
if [ -n "$obs" ] && ldd "$obs" 2>/dev/null | grep -q 'libQt6'; then echo 6; else echo 5; fi
