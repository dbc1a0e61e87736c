#!/usr/bin/env python3
"""End-to-end: a clean plate captured in the real host keys the demo.

  clean_plate.py BUILD_DIR OUT_DIR XCLOSE PLATE_PROBE

The demo camera keys the walking figure against a clean plate of the room and
puts a solid colour behind it. PLATE_PROBE first takes that plate away (the
filter then falls back to its key colour, which is not in the room, so the
room stays in the program), restarts the camera's clip and holds it in its
first half second, where the room is empty. It then presses the camera
filter's capture button, which opens the matting settings at the capture
section and starts the eight-frame capture there; the plate is written,
listed as a tile of the camera's plate library and applied. The clip plays
on, and the program shows the new background around the figure again. The
screenshot clean_plate_capture.png keeps the dialog with its capture section
and the library's tile; clean_plate_key_colours.png the same section after
the background method was switched to the key colour.
"""
import os
import re
import sys

import obs_host
from obs_host import Checks, Host, wait_until
from region_editor import crop_stats

CAMERA = "Orvane摄像头"
TITLE = "抠像设置"
PROBE = "plate probe"
HEX = lambda rgb: "#%02x%02x%02x" % rgb
SAVED = re.compile(r"label: 已保存 (\d+) × (\d+) 完整空背景并锁定，不自动更新。")


def make_probe(host, client):
    return obs_host.Probe(host, client, "r417_e2e_plate_probe", PROBE, "plate-probe", timeout=30,
                          extra={"camera": CAMERA})


def plate(lines):
    for line in lines:
        m = re.match(r"plate (.*) mode (\d+)$", line)
        if m:
            return m.group(1), int(m.group(2))
    return None, None


def tiles(lines):
    for line in lines:
        m = re.match(r"tiles (\d+)x(\d+)\+(-?\d+)\+(-?\d+) visible (\d): (.*)$", line)
        if m:
            return tuple(int(v) for v in m.groups()[:4]), int(m.group(5)), [t for t in m.group(6).split(" | ") if t]
    return None, 0, []


def shares(host, client, name):
    """The shares of the new background's and the figure's shirt colour in a
    shot of the program."""
    demo = obs_host.demo_collection
    path = os.path.join(host.out, name)
    obs_host.save_shot(client, demo.SCENE, path, (640, 360))
    _, found = crop_stats(path, (640, 360, 0, 0), [HEX(demo.NEW_BACKGROUND_RGB), HEX(demo.SHIRT_RGB)])
    return found


def share_until(host, client, name, good, timeout=15):
    """Shots until good(new background share, shirt share) holds; the last shares."""
    seen = {}
    def look():
        seen["shares"] = shares(host, client, name)
        return good(*seen["shares"]) or not host.alive()
    wait_until(look, timeout, step=0.3)
    return seen["shares"]


def main():
    build, out, xclose, plate_probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[plate_probe])
    client = host.start()
    probe = make_probe(host, client)

    keyed, _ = share_until(host, client, "clean_plate_program_demo.png", lambda v, _: v > 0.5)
    checks.check("the demo keys against its own plate (new background share %.3f)" % keyed, keyed > 0.5)

    cleared = probe.act(plate="none")
    checks.check("the filter's plate is taken away (%s)" % (plate(cleared),), "plate cleared" in cleared)
    room, _ = share_until(host, client, "clean_plate_program_without.png", lambda v, _: v < 0.1)
    checks.check("without a plate the room stays in the program (share %.3f)" % room, room < 0.1)

    held = probe.act(media="still")
    paused = [line for line in held if line.startswith("paused at ")]
    checks.check("the clip is held in its empty first half second (%s)" % (paused or held[-2:]), bool(paused))

    pressed = probe.act(press="capture_clean_plate")
    checks.check("the camera filter's capture button pressed (%s)" % pressed[:1],
                 any(line.startswith("press capture_clean_plate: pressed") for line in pressed))
    shown = wait_until(lambda: '"%s"' % TITLE in host.windows() or not host.alive(), 30) and host.alive()
    checks.check("the dialog %s opens" % TITLE, shown)
    seen = {}
    # The page says 已保存 as the plate is written; the filter takes the new
    # path from the queued settings change a moment later.
    def saved():
        seen["lines"] = probe.act()
        said = any(SAVED.match(line) for line in seen["lines"])
        return (said and "/plates/plate_" in (plate(seen["lines"])[0] or "")) or not host.alive()
    wait_until(saved, 40, step=0.5)
    lines = seen.get("lines", [])
    size = [SAVED.match(line).groups() for line in lines if SAVED.match(line)]
    checks.check("the eight-frame capture saved a 640 x 360 plate (%s)" %
                 ([line for line in lines if line.startswith("label: ")][:3],), size == [("640", "360")])
    path, mode = plate(lines)
    checks.check("the captured plate is the filter's plate, keyed against it (%s, mode %s)" % (path, mode),
                 bool(path) and "/plates/plate_" in path and path.endswith(".bmp") and mode == 1)
    checks.check("the plate file was written", bool(path) and os.path.isfile(path))
    # The demo's own plate was in use when the camera's library first loaded
    # (the workspace page's editor): it was adopted as 空背景 01.
    geometry, visible, listed = tiles(lines)
    mine = [t for t in listed if path and t.endswith(" / " + path)]
    checks.check("the library lists the captured plate as a tile (%s)" % listed,
                 visible == 1 and len(mine) == 1 and mine[0].startswith("空背景 0"))

    # The tile's thumbnail is decoded on the library's thread: a look later
    # shows its size line.
    def sized():
        return any(t.endswith(" / " + path) and "/ 640 × 360 /" in t for t in tiles(probe.act())[2])
    wait_until(lambda: sized() or not host.alive(), 10, step=0.5)
    section = host.screenshot("clean_plate_capture.png")
    window = host.window_geometry('"%s"' % TITLE)
    if window:
        w, h, x, y = window
        obs_host.subprocess.run(["convert", section, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", section])
    final_tiles = tiles(probe.act())[2]
    checks.check("its tile shows the plate's size (%s)" % final_tiles,
                 any(t.endswith(" / " + path) and "/ 640 × 360 /" in t for t in final_tiles))

    probe.act(media="play")
    after, shirt = share_until(host, client, "clean_plate_program_captured.png", lambda v, s: v > 0.5 and s > 0.01)
    checks.check("the filter keys against the captured plate: the figure over the new background "
                 "(background share %.3f, shirt share %.3f)" % (after, shirt), after > 0.5 and shirt > 0.01)

    # The other background method: the key-colour page in the same section.
    keyed = probe.act(method="全局背景色")
    fields = [line for line in keyed if line.startswith("key colour field: ")]
    checks.check("the key-colour page shows the main colour (%s)" % fields, fields == ["key colour field: #59AF67"])
    wait_until(lambda: not host.alive(), 1)
    page = host.screenshot("clean_plate_key_colours.png")
    if window:
        w, h, x, y = window
        obs_host.subprocess.run(["convert", page, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", page])
    _, mode = plate(probe.act())
    checks.check("and the filter keys by colour (mode %s)" % mode, mode == 2)

    closed = host.close_window(TITLE)
    checks.check("dialog closed", closed and wait_until(lambda: '"%s"' % TITLE not in host.windows(), 30))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
