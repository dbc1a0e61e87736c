#!/usr/bin/env python3
"""End-to-end: a grade editor's slider dragged in the real host while its
filter is changed behind it.

  grade_drag.py BUILD_DIR OUT_DIR XCLOSE PROBE

The companion module PROBE opens the standalone grade editor of the demo
tile's grade-only filter by its button and drags the exposure slider as a
mouse does, on the host's UI thread. A storm of moves (every 2 ms for 1.5 s)
must keep the UI thread's event loop turning (no stall), leave
the filter at the value the drag ended on and the picture graded by it. A
drag held while obs-websocket replaces the filter's settings, and one held
while it removes the filter, must end without a crash, with the editor gone
with its filter, which is destroyed. The demo camera's filter is then edited
on the dock's 调色 page and in the window at once, a drag held on the page
while the window's slider storms, and the camera is removed with both drags
held: both editors must go and the filter be destroyed. Before that, a
missing file is typed into a file dialog (its warning runs a nested loop) of
the matting dialog, whose filter is then removed, and of the dock's 调色 and
抠像 pages, whose camera then leaves the program: the host must live. The host
must close cleanly.
"""
import re
import subprocess
import sys

import obs_host
from obs_host import Checks, Host, Probe, save_shot, wait_until

TILE = "演示色块"
FILTER = "Orvane 独立调色"
MATTING = "Orvane 抠像调色"
DIALOG = "抠像设置"
CAMERA = "Orvane摄像头"
CAMERA_FILTER = "Orvane · 内置抠像调色"  # the camera's private matting filter
EXPOSURE = 2  # the basic page's exposure row: -5..5 over slider positions 0..2000
LONGEST_GAP_MS = 250  # a stall; the loop's gap is printed (about 40 ms here, one frame)


def exposure_of(position):
    return -5.0 + 10.0 * position / 2000.0


def slider_value(lines):
    for line in lines:
        m = re.search(r"slider 1 value (\d+)", line)
        if m:
            return int(m.group(1))
    return None


def storm_gap(lines):
    """The longest gap of the UI thread's loop a storm measured, in ms, or None."""
    for line in lines:
        m = re.search(r"longest loop gap (\d+)", line)
        if m:
            return int(m.group(1))
    return None


def under_warning(probe, where, button, missing):
    """Has the probe type a missing file into the file dialog of `button`: the
    dialog's warning then holds the act in its nested loop."""
    probe.timeout, kept = 2, probe.timeout
    probe.act(where=where, click=button, file=missing)
    probe.timeout = kept


def window_count(host, title):
    return sum(1 for line in host.windows().splitlines() if '"%s"' % title in line)


def filter_settings(client):
    return client.request("GetSourceFilter", {"sourceName": TILE, "filterName": FILTER})["filterSettings"]


def tile_colour(client, path):
    """The mean colour of the tile as obs-websocket renders it."""
    save_shot(client, TILE, path, size=(64, 36))
    result = subprocess.run(["convert", path, "-resize", "1x1!", "-format", "%[fx:int(255*r)],%[fx:int(255*g)],"
                             "%[fx:int(255*b)]", "info:"], stdout=subprocess.PIPE, text=True)
    return tuple(int(v) for v in result.stdout.strip().split(","))


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    client = host.start()
    probe = Probe(host, client, "r417_e2e_grade_drag_probe", "grade drag probe", "grade-drag-probe",
                  extra={"where": "window", "slider": EXPOSURE})

    lines = probe.act(press="grade08_editor", source=TILE, filter=FILTER)
    checks.check("the filter's 打开调色面板 pressed", any("press grade08_editor: pressed" in l for l in lines))
    checks.check("the editor window shows its exposure slider",
                 wait_until(lambda: slider_value(probe.act()) is not None, 20))
    before = tile_colour(client, out + "/tile_before.png")

    # A storm of moves, ending at 0.2 of the groove (exposure -3).
    lines = probe.act(storm=1500, at=0.2)
    gap = storm_gap(lines)
    checks.check("the storm ran with the host alive", gap is not None and host.alive())
    checks.check("the UI thread's loop never stalled past %d ms (%s)" % (LONGEST_GAP_MS, gap),
                 gap is not None and gap <= LONGEST_GAP_MS)
    ended = slider_value(lines)
    wanted = exposure_of(ended) if ended is not None else None
    stored = filter_settings(client).get("grade08_exposure")
    checks.check("the filter holds the value the drag ended on (%s, %s)" % (stored, wanted),
                 wanted is not None and stored is not None and abs(stored - wanted) < 0.006)
    wait_until(lambda: False, 1.0)
    after = tile_colour(client, out + "/tile_after.png")
    client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": FILTER,
                                               "filterSettings": {"grade08_exposure": 0.0}})
    wait_until(lambda: tile_colour(client, out + "/tile_reset.png") == before, 5)
    client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": FILTER,
                                               "filterSettings": {"grade08_exposure": stored}})
    wait_until(lambda: tile_colour(client, out + "/tile_again.png") == after, 5)
    again = tile_colour(client, out + "/tile_again.png")
    checks.check("the picture is graded by the last value alone (%s -> %s, set again %s)" % (before, after, again),
                 after != before and again == after)

    # A drag held while the filter's settings are replaced.
    probe.act(mouse="down")
    probe.act(mouse="move", at=0.3)
    client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": FILTER, "filterSettings": {},
                                               "overlay": False})
    probe.act(mouse="move", at=0.35)
    lines = probe.act(mouse="up", at=0.35)
    ended = slider_value(lines)
    stored = filter_settings(client).get("grade08_exposure")
    checks.check("the drag over replaced settings ends in the filter (%s at %s)" % (stored, ended),
                 host.alive() and ended is not None and stored is not None
                 and abs(stored - exposure_of(ended)) < 0.006)

    # A drag held while the filter is removed.
    probe.act(mouse="down")
    probe.act(mouse="move", at=0.6)
    client.request("RemoveSourceFilter", {"sourceName": TILE, "filterName": FILTER})
    probe.act(mouse="move", at=0.65)
    probe.act(mouse="up", at=0.65)
    checks.check("the editor went with its filter",
                 wait_until(lambda: any("editors 0, windows 0" in l for l in probe.act()), 10))
    checks.check("and the filter was destroyed at once",
                 wait_until(lambda: host.has("private source '%s' destroyed" % FILTER), 10))

    # A file dialog's own warning (a missing file typed in) runs a nested loop:
    # the matting dialog's filter removed, and the dock's camera leaving the
    # program with its 调色 and then its 抠像 page under such a warning.
    missing = out + "/没有/参数.json"
    probe.act(press="settings08_open", source=TILE, filter=MATTING)
    checks.check("the matting dialog opens", wait_until(lambda: window_count(host, DIALOG) == 1, 20))
    under_warning(probe, "dialog", "导入参数", missing)
    client.request("RemoveSourceFilter", {"sourceName": TILE, "filterName": MATTING})
    checks.check("its filter removed under the import dialog's warning: the dialog ends, the host lives",
                 wait_until(lambda: window_count(host, DIALOG) == 0, 10) and host.alive())
    for press, button in (("grade", "载入预设"), ("matting", "导入参数")):
        probe.act(press=press, source=CAMERA, where="dock")
        under_warning(probe, "dock", button, missing)
        client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG})
        wait_until(lambda: False, 1.0)
        checks.check("the dock's camera leaves under its %s dialog's warning: the host lives" % button,
                     host.alive())
        client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE})

    # The camera's filter on the dock's 调色 page and in the window at once: a drag
    # held on the page while the window's slider storms, then the camera removed
    # with both drags held.
    lines = probe.act(press="grade", source=CAMERA, where="dock")
    checks.check("the camera's 打开调色… shows the dock's page", slider_value(lines) is not None)
    client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"})
    checks.check("and its window beside it",
                 wait_until(lambda: "windows 1" in " ".join(probe.act(where="window")), 20))
    for n in range(3):
        probe.act(where="dock", mouse="down")
        probe.act(where="dock", mouse="move", at=0.7 + 0.05 * n)
        gap = storm_gap(probe.act(storm=700, at=0.3))
        probe.act(where="dock", mouse="move", at=0.75)
        lines = probe.act(where="dock", mouse="up", at=0.75)
        if not checks.check("round %d: both editors alive (gap %s ms)" % (n + 1, gap),
                            host.alive() and "editors 2, windows 1" in " ".join(lines)):
            break
    if host.alive():
        probe.act(mouse="down")
        probe.act(where="dock", mouse="down")
        client.request("RemoveInput", {"inputName": CAMERA})
        probe.act(mouse="move", at=0.6)
        probe.act(where="dock", mouse="move", at=0.6)
        checks.check("the camera removed with both drags held: both editors went",
                     wait_until(lambda: "editors 0, windows 0" in " ".join(probe.act()), 10))
        checks.check("and its matting filter was destroyed",
                     wait_until(lambda: host.has("private source '%s' destroyed" % CAMERA_FILTER), 10))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
