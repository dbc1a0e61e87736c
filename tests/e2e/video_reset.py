#!/usr/bin/env python3
"""End-to-end: the host's canvas and frame rate changed under live filters, as a
remote tool changes them.

  video_reset.py BUILD_DIR OUT_DIR XCLOSE GRADE_PROBE SWITCH_PROBE

With the tile's grade editor window open (GRADE_PROBE presses its button and
reads its exposure slider) and its matting settings window beside it, obs-websocket resets the host's video again and
again from its own thread: to an odd canvas (1278 x 718, whose output the host
aligns to 1276 x 718) and back, once at another frame rate. SWITCH_PROBE's
heartbeat watches the UI thread meanwhile. Both scenes must keep their
picture at every size (the camera keyed at its own size in the canvas's
corner, the second scene's backgrounds), and the editor window must still
follow its filter afterwards: each reset drops the host's queue of graphics
tasks, and a settings read of a window dropped with it stopped that window's
polls for good and kept the sources it read alive past the host's exit.
"""
import os
import sys

import obs_host
import obs_ws
from obs_host import Checks, Host, Probe, save_shot, wait_until
from region_editor import crop_stats
from grade_drag import DIALOG, EXPOSURE, FILTER, MATTING, TILE, slider_value, window_count
from scene_switch import Switcher

import demo_collection as demo

HEX = lambda rgb: "#%02x%02x%02x" % rgb
ODD = (1278, 718)
HOME = (demo.WIDTH, demo.HEIGHT)
RESETS = 24
LONGEST_GAP_MS = 250  # a stall; the gap is printed


def shares(client, out, scene, name, colours):
    """Shares of the colours in the top-left camera-sized corner of the scene."""
    path = os.path.join(out, name)
    save_shot(client, scene, path)
    return crop_stats(path, (demo.WIDTH, demo.HEIGHT, 0, 0), [HEX(c) for c in colours])[1]


def pictures_hold(client, out, tag):
    """The demo scene keys the figure over the new background; the second
    scene shows its image and video backgrounds."""
    bg, shirt = shares(client, out, demo.SCENE, tag + "_demo.png", (demo.NEW_BACKGROUND_RGB, demo.SHIRT_RGB))
    image, video = shares(client, out, demo.SCENE_BG, tag + "_bg.png", (demo.BG_IMAGE_RGB, demo.BG_VIDEO_RGB))
    ok = bg > 0.5 and shirt > 0.005 and image > 0.3 and video > 0.2
    return ok, "new background %.3f, shirt %.3f, image %.3f, video %.3f" % (bg, shirt, image, video)


def main():
    build, out, xclose, grade_probe, switch_probe = sys.argv[1:6]
    checks = Checks()
    host = Host(build, out, xclose, companions=[grade_probe, switch_probe])
    client = host.start()
    watcher = Switcher(host, client)
    watcher.act()
    probe = Probe(host, client, "r417_e2e_grade_drag_probe", "grade drag probe", "grade-drag-probe",
                  extra={"where": "window", "slider": EXPOSURE})
    probe.act(press="grade08_editor", source=TILE, filter=FILTER)
    checks.check("the tile's grade editor window shows its exposure slider",
                 wait_until(lambda: slider_value(probe.act()) is not None, 20))
    probe.act(press="settings08_open", source=TILE, filter=MATTING)
    checks.check("the tile's matting settings window opens", wait_until(lambda: window_count(host, DIALOG) == 1, 20))
    ok, seen = pictures_hold(client, out, "start")
    checks.check("at %dx%d both scenes show their picture (%s)" % (HOME + (seen,)), ok)

    token = watcher.send(watch=6000)
    refused, sizes = [], []
    for i in range(RESETS):
        w, h = ODD if i % 2 == 0 else HOME
        request = {"baseWidth": w, "baseHeight": h, "outputWidth": w, "outputHeight": h}
        if i == RESETS - 1:
            request.update(fpsNumerator=60, fpsDenominator=1)
        try:
            client.request("SetVideoSettings", request)
        except obs_ws.RequestFailed as e:
            refused.append(str(e))
        if i == RESETS - 2:
            got = client.request("GetVideoSettings")
            sizes.append((got["baseWidth"], got["baseHeight"], got["outputWidth"], got["outputHeight"]))
            ok, seen = pictures_hold(client, out, "odd")
            checks.check("at %dx%d both scenes show their picture (%s)" % (ODD + (seen,)), ok)
        wait_until(lambda: False, 0.03 + 0.011 * (i % 5))
    checks.check("every reset was taken (%s)" % refused[:1], not refused and host.alive())
    checks.check("the odd canvas is kept and its output aligned by the host (%s)" % sizes,
                 sizes == [ODD + (1276, 718)])
    got = client.request("GetVideoSettings")
    checks.check("the last reset set %dx%d at 60 fps" % HOME,
                 (got["baseWidth"], got["baseHeight"], got["fpsNumerator"], got["fpsDenominator"]) == HOME + (60, 1))
    gap = [line for line in watcher.lines(token) if "longest loop gap" in line]
    print("UI loop over the resets: %s" % gap)
    worst = int(gap[0].rsplit("gap ", 1)[1].split()[0]) if gap else None
    checks.check("the UI thread's loop kept turning (%s ms < %d)" % (worst, LONGEST_GAP_MS),
                 worst is not None and worst < LONGEST_GAP_MS)
    ok, seen = wait_until(lambda: pictures_hold(client, out, "back")[0], 5), pictures_hold(client, out, "back")[1]
    checks.check("back at %dx%d both scenes show their picture (%s)" % (HOME + (seen,)), ok)

    for value in (2.0, -1.0):
        client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": FILTER,
                                                   "filterSettings": {"grade08_exposure": value}})
        wanted = int(round((value + 5.0) / 10.0 * 2000))
        shown = {}
        follows = wait_until(lambda: shown.update(v=slider_value(probe.act())) or shown["v"] == wanted, 6, step=0.3)
        checks.check("the editor window follows its filter's exposure %.1f (slider %s of %d)" %
                     (value, shown.get("v"), wanted), follows)
    print("dropped tasks queued again: %s" % [line.split("] ", 1)[-1] for line in host.log().splitlines()
                                              if "dropped by a video reset" in line])
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
