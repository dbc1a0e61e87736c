#!/usr/bin/env python3
"""End-to-end: one filtered source on several views at once, and the host's
filter-list operations on it, in the real host.

  shared_views.py BUILD_DIR OUT_DIR XCLOSE PROBE

The demo's tile (the module's three filters on a colour source) is set to the
key colour, so its matting filter draws the background colour in its place.
Studio mode with the tile's scene in both preview and program, a projector of
the tile and one of the program render it several times a frame: each view
must show the picture of a single render. In studio mode the workspace dock
follows the preview scene's camera. The companion module PROBE copies the
tile's filters to a second tile as the host's Copy/Paste Filters does (the
copy, edited, must leave the original as it was) and removes the matting
filter in the host's filters window while its windows are open; the host's
undo must bring it back with its settings.
"""
import base64
import io
import os
import sys
import time

import numpy as np
from PIL import Image

import obs_host
from obs_host import Checks, Host, Probe, wait_until
import demo_collection as dc

TILE, COPY = "演示色块", "演示色块 副本"
MATTE, GRADE, DEPTH = "Orvane 抠像调色", "Orvane 独立调色", "Orvane 景深"
KEY_ABGR = 0xFF67AF59  # the filter's default key colour
BACKGROUND = (106, 44, 145)
COPY_BACKGROUND = (40, 150, 160)
SETTLE = 1.0


def picture(client, source):
    data = client.request("GetSourceScreenshot", {"sourceName": source, "imageFormat": "png"})
    raw = base64.b64decode(data["imageData"].split(",", 1)[1])
    return np.asarray(Image.open(io.BytesIO(raw)).convert("RGB"), dtype=int)


def near(image, rgb, tolerance=3):
    return bool(np.abs(image - np.array(rgb)).max() <= tolerance)


def filters(client, source):
    return [f["filterName"] for f in client.request("GetSourceFilterList", {"sourceName": source})["filters"]]


def settings(client, source, name):
    return client.request("GetSourceFilter", {"sourceName": source, "filterName": name})["filterSettings"]


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    client = host.start()
    probe = Probe(host, client, "r417_e2e_views_probe", "views probe", "views-probe")
    outcome = lambda lines: lines[0].split(": ", 1)[1] if lines else "no answer"

    client.request("SetInputSettings", {"inputName": TILE, "inputSettings": {"color": KEY_ABGR}})
    client.request("SetSourceFilterSettings", {
        "sourceName": TILE, "filterName": MATTE,
        "filterSettings": {"composition08_enabled": True, "background08_kind": 1,
                           "background08_color": dc.abgr(BACKGROUND)}})
    wait_until(lambda: near(picture(client, TILE), BACKGROUND), 10, step=0.3)
    single = picture(client, TILE)
    checks.check("one view: the key colour is replaced by the background colour", near(single, BACKGROUND))

    # ---- Several renders a frame -------------------------------------------------
    client.request("SetStudioModeEnabled", {"studioModeEnabled": True})
    client.request("SetCurrentPreviewScene", {"sceneName": dc.SCENE})
    client.request("OpenSourceProjector", {"sourceName": TILE})
    client.request("OpenVideoMixProjector", {"videoMixType": "OBS_WEBSOCKET_VIDEO_MIX_TYPE_PROGRAM"})
    time.sleep(SETTLE)
    worst = max(int(np.abs(picture(client, TILE) - single).max()) for _ in range(3))
    checks.check("studio mode and two projectors: each screenshot is the single render's (max diff %d)" % worst,
                 worst <= 2)

    # ---- The dock follows the preview scene ----------------------------------------
    # After a scene change the dock shows no camera until its scan of the
    # new scene has landed between renders: looks until it shows `camera`.
    def bound(camera, timeout=10):
        seen = {}
        def shown():
            seen["dock"] = outcome(probe.act(action="dock"))
            return seen["dock"] == "bound '%s'" % camera or not host.alive()
        wait_until(shown, timeout, step=0.3)
        return seen["dock"]
    client.request("SetCurrentPreviewScene", {"sceneName": dc.SCENE_BG})
    preview_bg = bound("Orvane摄像头 2")
    client.request("TriggerStudioModeTransition")
    swapped = bound("Orvane摄像头")  # once the transition's 300 ms swapped preview and program
    client.request("SetStudioModeEnabled", {"studioModeEnabled": False})
    program = bound("Orvane摄像头 2")
    checks.check("studio mode: the dock follows the preview scene's camera (%s, %s), then the program's (%s)" %
                 (preview_bg, swapped, program),
                 preview_bg == "bound 'Orvane摄像头 2'" and swapped == "bound 'Orvane摄像头'" and
                 program == "bound 'Orvane摄像头 2'")
    client.request("SetCurrentProgramScene", {"sceneName": dc.SCENE})

    # ---- Copy and paste filters ------------------------------------------------------
    client.request("CreateInput", {"sceneName": dc.SCENE, "inputName": COPY, "inputKind": "color_source_v3",
                                   "inputSettings": {"color": KEY_ABGR, "width": dc.TILE[0],
                                                     "height": dc.TILE[1]}})
    original = settings(client, TILE, MATTE)
    checks.check("copy filters: %s" % outcome(probe.act(action="copy_filters", to=COPY, **{"from": TILE})),
                 filters(client, COPY) == [MATTE, GRADE, DEPTH])
    client.request("SetSourceFilterSettings", {"sourceName": COPY, "filterName": MATTE,
                                               "filterSettings": {"background08_color": dc.abgr(COPY_BACKGROUND)}})
    copied = wait_until(lambda: near(picture(client, COPY), COPY_BACKGROUND), 10, step=0.3)
    checks.check("the edited copy draws its own background colour", copied)
    checks.check("the original keeps its settings and picture",
                 settings(client, TILE, MATTE) == original and near(picture(client, TILE), BACKGROUND))

    # ---- Removal in the filters window, and undo -------------------------------------
    for button in ("grade08_editor", "settings08_open"):
        probe.act(action="press", filter=MATTE, button=button, **{"from": TILE})
    time.sleep(SETTLE)
    opened = [t for t in ("Orvane摄像头 · 调色", "抠像设置") if t in host.windows()]
    removed = outcome(probe.act(action="remove_in_dialog", filter=MATTE, **{"from": TILE}))
    time.sleep(SETTLE)
    still = [t for t in opened if t in host.windows()]
    checks.check("removed in the filters window (%s): its windows %s closed (%s left)" % (removed, opened, still),
                 removed == "removed" and len(opened) == 2 and not still and MATTE not in filters(client, TILE))
    undone = outcome(probe.act(action="undo"))
    back = wait_until(lambda: MATTE in filters(client, TILE), 5)
    checks.check("undo (%s) brings the filter back with its settings" % undone,
                 back and settings(client, TILE, MATTE) == original)
    checks.check("and its picture", wait_until(lambda: near(picture(client, TILE), BACKGROUND), 10, step=0.3))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
