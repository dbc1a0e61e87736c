#!/usr/bin/env bash
# Installs what is needed, builds the variant that matches the installed OBS
# Studio, installs it into the user's plug-in folder and starts OBS Studio
# with the demo scene collection.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh
major=$(bash scripts/host_qt.sh)
bash scripts/build.sh "$major" "build-host" -DR417_TESTS=OFF -DR417_BENCH=OFF

config=${XDG_CONFIG_HOME:-$HOME/.config}
cmake --install build-host --prefix "$config/obs-studio/plugins" >/dev/null
echo "[run] installed into $config/obs-studio/plugins/obs-r417-direct-filter"

# The module's style asks for "Noto Sans SC"; Debian names that face "Noto Sans CJK SC".
mkdir -p "$config/fontconfig/conf.d"
cp scripts/fontconfig/60-noto-sans-sc.conf "$config/fontconfig/conf.d/"

python3 scripts/demo_collection.py "$config/obs-studio"
exec obs --collection "Orvane Demo" "$@"
