#!/usr/bin/env python3
"""End-to-end: the host's own editing paths over the module's sources and filters.

  host_edits.py BUILD_DIR OUT_DIR XCLOSE WINDOWS_PROBE PLATE_PROBE

WINDOWS_PROBE (tests/e2e/host_windows_probe.cpp) presses the host's windows'
buttons as a user does, PLATE_PROBE (tests/e2e/plate_capture_probe.cpp) the
dock's. The camera's properties window is open while the dock captures a clean
plate; Cancel puts the plate of the moment it opened back (the host's design),
the captured plate stays listed and on disk, and the dock says no more that it
is in use. The filters window's Defaults on the tile's matting filter, then
Edit -> Undo and Redo; the filter removed there and brought back by Undo. Last
the camera removed from the scene and brought back by Undo with its plates.
"""
import json
import os
import sys
import time

import obs_host
from obs_host import Checks, Host, wait_until
from plate_probe_lines import index_entries, plate

CAMERA = "Orvane摄像头"
TILE = "演示色块"
MATTING = "Orvane 抠像调色"


def settings(lines):
    """The settings the probe logged, joined from their pieces."""
    text = None
    for line in lines:
        if line.startswith("settings "):
            text = line[len("settings "):]
        elif line.startswith("settings+ ") and text is not None:
            text += line[len("settings+ "):]
    return json.loads(text) if text is not None else None


def index(lines):
    entries = index_entries(lines)
    return None if entries is None else [e["path"] for e in entries]


def main():
    build, out, xclose, windows_probe, plate_probe = sys.argv[1:6]
    checks = Checks()
    host = Host(build, out, xclose, companions=[windows_probe, plate_probe])
    client = host.start()
    windows = obs_host.Probe(host, client, "r417_e2e_host_windows", "host windows", "host-windows")
    pages = obs_host.Probe(host, client, "r417_e2e_plate_probe", "plate probe", "plate-probe", timeout=30,
                           extra={"camera": CAMERA})
    dock = lambda **act: pages.act(**dict({"in": "dock"}, **act))
    checks.check("the dock bound the camera", wait_until(
        lambda: host.has("[workspace08] bound camera '%s'" % CAMERA) or not host.alive(), 30))

    # The camera's properties window open while the dock captures.
    first = plate(dock(open="背景采集"))
    windows.act(target=CAMERA, sheet="open")
    checks.check("the properties window is shown", wait_until(
        lambda: "sheet 1" in " ".join(windows.act(target=CAMERA)) or not host.alive(), 20, step=0.5))
    pages.act(media="still")
    dock(click="重新采集空背景")
    seen = {"retries": 0}
    def captured():
        seen["lines"] = dock()
        if plate(seen["lines"]) not in (None, first) or not host.alive():
            return True
        # On a loaded machine a frame from before the clip's restart can still
        # reach the eight frames; the page then asks to try again, as a user would.
        if any(line.startswith("dock status: 采集取消") for line in seen["lines"]) and seen["retries"] < 3:
            seen["retries"] += 1
            pages.act(media="still")
            dock(click="重新采集空背景")
        return False
    got = wait_until(captured, 45, step=0.5)
    checks.check("the dock captured a plate (tried again %d times)" % seen["retries"], got)
    second = plate(seen["lines"])
    time.sleep(1)  # the save the dock asks for lands under the open window
    lines = windows.act(target=CAMERA, sheet="cancel")
    checks.check("Cancel asks nothing (%s)" % [l for l in lines if l.startswith("box")],
                 not any(l.startswith("box") for l in lines))
    checks.check("Cancel puts the plate of the window's opening back",
                 (settings(lines) or {}).get("clean_plate_path") == first)
    def put_back():
        seen["lines"] = dock()
        statuses = [l for l in seen["lines"] if l.startswith("dock status: ")]
        return (plate(seen["lines"]) == first and not any("已保存" in l for l in statuses)) or not host.alive()
    wait_until(put_back, 10, step=0.3)  # the status follows the plate at the page's next poll
    lines = seen["lines"]
    checks.check("the captured plate stays listed and on disk (%s)" % index(lines),
                 second in (index(lines) or []) and os.path.isfile(second or ""))
    said = [l for l in lines if l.startswith("dock status: ")]
    checks.check("the dock no longer says the captured plate is in use (%s)" % said,
                 said and not any("已保存" in l for l in said))

    # The filters window's Defaults on the tile's matting filter, undone and redone.
    patch = {"background_mode": 1, "region08_mask0_enabled": True, "grade08_exposure": 0.5}
    client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": MATTING, "filterSettings": patch})
    act = lambda **a: windows.act(**dict({"target": TILE, "filter": MATTING}, **a))
    act(filters="open")
    wait_until(lambda: "filters 1" in " ".join(act()) or not host.alive(), 20, step=0.5)
    act(filters="select")
    checks.check("Defaults clears the filter's settings", settings(act(filters="defaults")) == {})
    checks.check("Undo brings them back", settings(act(edit="undo")) == patch)
    checks.check("Redo clears them again", settings(act(edit="redo")) == {})
    act(edit="undo")
    checks.check("the filter removed in the filters window", "no filter" in act(filters="remove"))
    checks.check("Undo brings the filter back with its settings", settings(act(edit="undo")) == patch)
    act(filters="close")

    # The camera removed from the scene and brought back.
    listed = index(dock())
    windows.act(target=CAMERA, item="remove")
    checks.check("the dock lets the removed camera go",
                 wait_until(lambda: "no plate page in dock" in dock() or not host.alive(), 10, step=0.5))
    windows.act(target=CAMERA, edit="undo")
    wait_until(lambda: index(dock()) is not None or not host.alive(), 10, step=0.5)
    lines = dock()
    checks.check("Undo brings the camera back with its plates and the plate in use",
                 index(lines) == listed and plate(lines) == first)
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
