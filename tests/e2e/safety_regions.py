#!/usr/bin/env python3
"""End-to-end: a safety region drawn on the region editor's safety page in
the real host keeps that area of the room over the new background.

  safety_regions.py BUILD_DIR OUT_DIR XCLOSE SAFETY_PROBE

The demo camera keys the walking figure against the clean plate of the room
and puts a solid colour behind it, so the picture frame on the wall is gone
from the program. The camera filter's "打开区域 / 源视频吸管 / 空背景采集"
button (pressed by SAFETY_PROBE) opens the matting settings at the safety
section with the region editor beside it; the probe picks the rectangle tool
and drags a rectangle over the picture frame on the editor's canvas, as a
user does. The program then shows the picture frame again inside the region,
and the editor's undo button takes the region away again. The screenshot
safety_regions_section.png keeps the dialog with its safety section.
"""
import os
import re
import sys

import obs_host
from obs_host import Checks, Host, wait_until
from region_editor import crop_stats

CAMERA = "Orvane摄像头"
TITLE = "抠像设置"
PROBE = "safety probe"
# The picture frame on the demo room's wall (640 x 360): its outer edge and
# its inner area, whose colour is the frame's picture.
FRAME_OUTER = (286, 58, 384, 136)
FRAME_INNER = (298, 70, 372, 124)
FRAME_RGB = (214, 192, 150)
HEX = lambda rgb: "#%02x%02x%02x" % rgb


def make_probe(host, client):
    return obs_host.Probe(host, client, "r417_e2e_safety_probe", PROBE, "safety-probe", extra={"camera": CAMERA})


def rows(lines):
    for line in lines:
        m = re.match(r"list \S+ visible (\d) rows: (.*)$", line)
        if m:
            return int(m.group(1)), [r for r in m.group(2).split(" | ") if r]
    return 0, None


def statuses(lines):
    return [line[len("status: "):] for line in lines if line.startswith("status: ")]


def program_share(host, client, name):
    """The share of the picture frame's colour inside the frame in a shot of the program."""
    path = os.path.join(host.out, name)
    obs_host.save_shot(client, obs_host.demo_collection.SCENE, path, (640, 360))
    x0, y0, x1, y1 = FRAME_INNER
    _, shares = crop_stats(path, (x1 - x0, y1 - y0, x0, y0), [HEX(FRAME_RGB)])
    return shares[0]


def share_until(host, client, name, good, timeout=10):
    """Shots of the program until good(share) holds (the filter takes the
    change up at its next frames, and the walking figure may cover the frame
    for a while); the share of the last shot."""
    seen = {}
    def look():
        seen["share"] = program_share(host, client, name)
        return good(seen["share"]) or not host.alive()
    wait_until(look, timeout, step=0.3)
    return seen["share"]


def main():
    build, out, xclose, safety_probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[safety_probe])
    client = host.start()
    probe = make_probe(host, client)

    before = share_until(host, client, "safety_regions_program_before.png", lambda v: v < 0.2)
    checks.check("without a region the picture frame is keyed away (share %.3f)" % before, before < 0.2)

    pressed = probe.act(press="region08_editor")
    checks.check("the camera filter's region button pressed (%s)" % pressed[:1],
                 any("press region08_editor: pressed" in line for line in pressed))
    shown = wait_until(lambda: '"%s"' % TITLE in host.windows() or not host.alive(), 30) and host.alive()
    checks.check("the dialog %s opens" % TITLE, shown)
    checks.check("dialog drawn", shown and host.screenshot_drawn("safety_regions_dialog.png", '"%s"' % TITLE))
    visible, listed = rows(probe.act())
    checks.check("the safety section's region list is shown and empty (%s)" % listed, visible == 1 and listed == [])
    # The editor's poll takes camera frames every 33 ms; the page refuses a
    # shape until a frame is there.
    wait_until(lambda: not host.alive(), 2)

    tool = probe.act(click="矩形")
    checks.check("rectangle tool chosen (%s)" % statuses(tool),
                 any(line == "clicked 矩形: 1" for line in tool))
    x0, y0, x1, y1 = FRAME_OUTER
    drawn = probe.act(drag="%f,%f,%f,%f" % (x0 / 640, y0 / 360, x1 / 640, y1 / 360))
    visible, listed = rows(drawn)
    checks.check("the region is listed (%s)" % listed, listed == ["安全区 01 · 矩形 [x]"])
    checks.check("and saved (%s)" % statuses(drawn),
                 "区域已保存。可修改名称，使用选择工具调整形状。" in statuses(drawn))
    probe.act(click="选择")
    wait_until(lambda: not host.alive(), 1)
    section = host.screenshot("safety_regions_section.png")
    geometry = host.window_geometry('"%s"' % TITLE)
    if geometry:
        w, h, x, y = geometry
        obs_host.subprocess.run(["convert", section, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", section])

    after = share_until(host, client, "safety_regions_program_kept.png", lambda v: v > 0.6)
    checks.check("the region keeps the picture frame in the program (share %.3f)" % after, after > 0.6)

    undone = probe.act(click="撤销")
    visible, listed = rows(undone)
    checks.check("undo takes the region away (%s, %s)" % (listed, statuses(undone)), listed == [])
    again = share_until(host, client, "safety_regions_program_undone.png", lambda v: v < 0.2)
    checks.check("and the picture frame is keyed away again (share %.3f)" % again, again < 0.2)

    closed = host.close_window(TITLE)
    checks.check("dialog closed", closed and wait_until(lambda: '"%s"' % TITLE not in host.windows(), 30))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
