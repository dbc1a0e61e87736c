#!/usr/bin/env bash
# End-to-end: the Qt 5 build installed into a throwaway HOME, the real OBS
# Studio started on $DISPLAY with the demo collection, a screenshot, a clean
# close. Usage: smoke.sh BUILD_DIR OUT_DIR XCLOSE OVERLAY_PROBE
set -uo pipefail
build=$1 out=$2 xclose=$3 probe=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$out"; mkdir -p "$out"
export HOME=$out/home XDG_CONFIG_HOME=$out/home/.config XDG_RUNTIME_DIR=$out/home/run
export LIBGL_ALWAYS_SOFTWARE=1 https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/fontconfig/conf.d"   # the font alias scripts/run.sh installs for users
cp "$root/scripts/fontconfig/60-noto-sans-sc.conf" "$XDG_CONFIG_HOME/fontconfig/conf.d/"

passed=0 failed=0
check() { # name, then a command
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   - $name"; else failed=$((failed + 1)); echo "FAIL - $name"; fi
}

python3 "$root/scripts/demo_collection.py" "$XDG_CONFIG_HOME/obs-studio" --fresh-home
cmake --install "$build" --prefix "$XDG_CONFIG_HOME/obs-studio/plugins" >/dev/null
# The companion module that tries the main-preview overlay once the host has loaded.
mkdir -p "$XDG_CONFIG_HOME/obs-studio/plugins/r417_overlay_probe/bin/64bit"
cp "$probe" "$XDG_CONFIG_HOME/obs-studio/plugins/r417_overlay_probe/bin/64bit/"

log=$out/obs.out
obs --multi --disable-missing-files-check --verbose > "$log" 2>&1 &
pid=$!
for _ in $(seq 300); do grep -q "Switched to scene\|==== Startup complete" "$log" 2>/dev/null && break; sleep 0.1; done
# The first frames take a while on a loaded machine: shoot until the preview
# shows the red colour source (at most 30 s), then once more a second later.
red_fraction() {
  convert "$1" -fill black +opaque "#ff0000" -fill white -opaque "#ff0000" -colorspace gray -format "%[fx:mean]" info: 2>/dev/null || echo 0
}
for _ in $(seq 30); do
  sleep 1
  import -window root "$out/shot.png" 2>/dev/null || continue
  python3 -c "import sys; sys.exit(0 if float('$(red_fraction "$out/shot.png")') > 0.01 else 1)" && break
done
sleep 1
import -window root "$out/shot.png" 2>/dev/null
# A floating dock would be a top-level X window of its own, titled like the dock.
xwininfo -root -tree > "$out/windows.txt" 2>/dev/null || true

closed=1
for _ in $(seq 50); do "$xclose" "OBS" && { closed=0; break; }; sleep 0.2; done
rc=124
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; rc=$?; break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
cp "$XDG_CONFIG_HOME"/obs-studio/logs/*.txt "$out/" 2>/dev/null

has() { grep -qF -- "$1" "$log"; }
check "module loaded" has "[r417-direct] loaded 0.5.7"
for id in r417_direct_filter_isolated_candidate r417_grade08_only o_camera08 orv_depth08; do
  check "type $id created from the collection" grep -qE "\($id\) (created|added)" "$log"
done
check "no unknown source type" bash -c "! grep -qiE 'not found|Failed to create' '$log' || ! grep -iE 'not found|Failed to create' '$log' | grep -qE 'r417|o_camera08|orv_depth08'"
check "window closed by WM_DELETE_WINDOW" test "$closed" -eq 0
check "host exited cleanly (rc $rc)" test "$rc" -eq 0
check "module unloaded" has "[r417-direct] unloaded 0.5.7"
red=$(red_fraction "$out/shot.png")
check "filtered colour source visible (red fraction $red)" python3 -c "import sys; sys.exit(0 if float('$red') > 0.01 else 1)"


# The demo camera plays its generated clip: the figure and the room behind it
# (or, once keyed, the colour that replaces the room) fill the preview.
media=$XDG_CONFIG_HOME/obs-studio/orvane-demo
check "demo clip and clean plate generated" test -s "$media/demo_person.mkv" -a -s "$media/clean_plate.png"
check "camera plays the demo clip in test-video mode" \
  grep -qF "private source 'Orvane · 视频输入' (ffmpeg_source) created" "$log"
fraction() { # colour, fuzz: share of the screenshot's pixels near that colour
  convert "$out/shot.png" -fuzz "$2" -fill black +opaque "$1" -fill white -opaque "$1" -colorspace gray \
    -format "%[fx:mean]" info: 2>/dev/null || echo 0
}
colours=$(python3 -c "import sys; sys.path.insert(0, '$root/scripts'); import demo_collection as d
print(' '.join('#%02x%02x%02x' % c for c in (d.SHIRT_RGB, d.WALL_RGB, d.NEW_BACKGROUND_RGB)))")
read -r shirt wall newbg <<< "$colours"
figure=$(fraction "$shirt" 6%)
room=$(fraction "$wall" 8%)
replaced=$(fraction "$newbg" 8%)
check "camera video visible: the figure (shirt fraction $figure)" \
  python3 -c "import sys; sys.exit(0 if float('$figure') > 0.003 else 1)"
check "the room behind the figure is keyed away (room fraction $room, unkeyed about 0.06)" \
  python3 -c "import sys; sys.exit(0 if float('$room') < 0.01 else 1)"
check "the new background colour shows behind the figure (fraction $replaced)" \
  python3 -c "import sys; sys.exit(0 if float('$replaced') > 0.02 else 1)"
# Workspace dock: docked in the main window's right area, bound to the demo
# scene's composite camera, first-run policy stored in the host's config.
check "workspace dock docked in the main window" \
  grep -qE '\[workspace08\] dock orv-workspace-b08 added to the main window \(right area, docked\)' "$log"
# In the X window tree the docked dock is a child of the main window, not a top-level window.
dock_geometry=$(python3 - "$out/windows.txt" <<'PY'
import re, sys
main_indent = None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    indent = len(line) - len(line.lstrip())
    if '"OBS ' in line:
        main_indent = indent
    elif '"Orvane摄像头"' in line and main_indent is not None and indent > main_indent:
        m = re.search(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line)
        if m:
            print("%sx%s+%s+%s" % m.groups())
            break
PY
)
check "workspace dock is inside the main window ($dock_geometry)" test -n "$dock_geometry"
check "workspace bound to the demo camera" grep -qE '\[workspace08\].*bound.*Orvane摄像头' "$log"
check "first-run dock policy stored" grep -qx 'DockPolicyVersion=1' "$XDG_CONFIG_HOME/obs-studio/global.ini"
check "no save-slot warning at exit" bash -c "! grep -qF 'final scene save slot unavailable' '$log'"
panel=$(convert "$out/shot.png" -crop "${dock_geometry:-1x1+0+0}" +repage -fill black +opaque "#252525" \
  -fill white -opaque "#252525" -colorspace gray -format "%[fx:mean]" info: 2>/dev/null || echo 0)
check "workspace page drawn in the dock (panel colour fraction $panel)" \
  python3 -c "import sys; sys.exit(0 if float('$panel') > 0.3 else 1)"

# Main-preview overlay on a stock host: the extension is missing, said once by
# each copy of the overlay code (the module's, looked up when the dock's 抠像
# pages build their region editor, and the probe's own); each attach fails with
# the extension message only; the host's preview widget is found by its object name.
check "main-preview extension reported missing once by the module and once by the probe" \
  test "$(grep -c 'main-preview extension orv_frontend_preview_api08: not offered by the host' "$log")" -eq 2
for i in 1 2; do
  check "overlay $i: attach fails cleanly without the extension" \
    grep -qE "\[overlay-probe\] overlay $i on '.+': attach false, attached false, ended 0" "$log"
  check "overlay $i: the extension message, once" \
    test "$(grep -c "\[overlay-probe\] overlay $i message: 当前 OBS 未提供主预览编辑接口，请使用配套隔离宿主。" "$log")" -eq 1
done
check "the host's main preview found by its name" grep -qE '\[overlay-probe\] main preview: OBSBasicPreview [0-9]+x[0-9]+' "$log"

echo "log and screenshot: $out"
echo "$passed passed, $failed failed"
test "$failed" -eq 0
