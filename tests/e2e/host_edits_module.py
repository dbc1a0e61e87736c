#!/usr/bin/env python3
"""End-to-end: the module's own edits under the host's windows.

  host_edits_module.py BUILD_DIR OUT_DIR XCLOSE WINDOWS_PROBE GRADE_PROBE SAFETY_PROBE

WINDOWS_PROBE (tests/e2e/host_windows_probe.cpp) presses the host's windows'
buttons, GRADE_PROBE (grade_drag_probe.cpp) drags the grade window's exposure
slider, SAFETY_PROBE (safety_regions_probe.cpp) draws a safety region in the
matting settings window. With the camera's properties window open the grade
window and the region editor change the camera's filter; Cancel puts back
what the window saw at its opening (the host's design) and the editors show
what the filter then holds; Esc asks, and Discard or Save does as said. The filters window's Defaults on the tile's
grade-only filter with its grade window open, undone. Last the camera and
the tile's filter renamed in the host's own editors, undone and redone.
"""
import re
import sys
import time

import obs_host
from obs_host import Checks, Host, wait_until
from host_edits import settings

CAMERA = "Orvane摄像头"
TILE = "演示色块"
GRADE_ONLY = "Orvane 独立调色"
WINDOW = "Orvane摄像头 · 调色"
DIALOG = "抠像设置"
EXPOSURE = 2  # the basic page's exposure row: -5..5 over slider positions 0..2000


def exposure(lines):
    for line in lines:
        m = re.search(r"slider 1 value (\d+)", line)
        if m:
            return round(-5.0 + 10.0 * int(m.group(1)) / 2000.0, 3)
    return None


def rows(lines):
    for line in lines:
        m = re.match(r"list \S+ visible (\d) rows: (.*)$", line)
        if m:
            return [r for r in m.group(2).split(" | ") if r]
    return None


def stored_exposure(client):
    """The exposure in the camera's own stored copy of its filter's settings."""
    stored = client.request("GetInputSettings", {"inputName": CAMERA})["inputSettings"]
    return (stored.get("matting_settings") or {}).get("grade08_exposure", 99)


def regions(stored):
    return sorted(k for k in (stored or {}) if re.match(r"region08_mask\d_type$", k))


def main():
    build, out, xclose, windows_probe, grade_probe, safety_probe = sys.argv[1:7]
    checks = Checks()
    host = Host(build, out, xclose, companions=[windows_probe, grade_probe, safety_probe])
    client = host.start()
    windows = obs_host.Probe(host, client, "r417_e2e_host_windows", "host windows", "host-windows")
    grade = obs_host.Probe(host, client, "r417_e2e_grade_drag_probe", "grade probe", "grade-drag-probe",
                           extra={"where": "window", "slider": EXPOSURE})
    safety = obs_host.Probe(host, client, "r417_e2e_safety_probe", "safety probe", "safety-probe",
                            extra={"camera": CAMERA})
    checks.check("the dock bound the camera", wait_until(
        lambda: host.has("[workspace08] bound camera '%s'" % CAMERA) or not host.alive(), 30))

    # The grade window and the region editor edit the camera's filter under its properties window.
    grade.act(press="grade", source=CAMERA, where="dock")
    client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"})
    wait_until(lambda: "windows 1" in " ".join(grade.act()) or not host.alive(), 20)
    safety.act(press="region08_editor")
    wait_until(lambda: '"%s"' % DIALOG in host.windows() or not host.alive(), 20)
    opened = settings(windows.act(target=CAMERA, sheet="open"))
    checks.check("the properties window is shown", wait_until(
        lambda: "sheet 1" in " ".join(windows.act(target=CAMERA)) or not host.alive(), 20, step=0.5))
    grade.act(mouse="down")
    grade.act(mouse="move", at=0.8)
    dragged = exposure(grade.act(mouse="up", at=0.8))
    safety.act(click="矩形")
    drawn = rows(safety.act(drag="0.45,0.16,0.6,0.38"))
    edited = settings(windows.act(target=CAMERA))
    checks.check("the edits reached the filter (exposure %s, regions %s)" % (dragged, drawn),
                 dragged and abs(edited.get("grade08_exposure", 0) - dragged) < 0.006 and regions(edited))
    time.sleep(1)  # the saves the editors ask for land under the open window
    lines = windows.act(target=CAMERA, sheet="cancel")
    checks.check("Cancel asks nothing", not any(l.startswith("box") for l in lines))
    restored = settings(lines)
    # Keys the window saw at its opening go back; the camera merges its stored
    # filter settings, so a value first set while it was open stays.
    checks.check("Cancel keeps the edits the window never saw (%s, %s)" % (opened.get("grade08_exposure"),
                                                                          restored.get("grade08_exposure")),
                 "grade08_exposure" not in opened and regions(restored) == regions(edited))
    now = restored
    wait_until(lambda: abs((exposure(grade.act()) or 99) - now.get("grade08_exposure", 0)) < 0.006, 3, step=0.3)
    shown, listed = exposure(grade.act()), rows(safety.act())
    checks.check("the grade window shows the filter's exposure (%s, %s)" % (shown, now.get("grade08_exposure", 0)),
                 shown is not None and abs(now.get("grade08_exposure", 0) - shown) < 0.006)
    checks.check("the region list shows the filter's regions (%s, %s)" % (listed, regions(now)),
                 listed is not None and len(listed) == len(regions(now)))

    # Esc after the grade window changed the camera's filter under the
    # properties window: the host asks; Discard puts back what the camera held
    # at the window's opening (its stored copy of the filter's settings, which
    # the camera merges: a value it did not hold then stays), Save keeps it.
    for answer, at in (("discard", 0.3), ("save", 0.35)):
        windows.act(target=CAMERA, sheet="open")
        wait_until(lambda: "sheet 1" in " ".join(windows.act(target=CAMERA)) or not host.alive(), 20, step=0.5)
        seen = stored_exposure(client)
        grade.act(mouse="down")
        grade.act(mouse="move", at=at)
        dragged = exposure(grade.act(mouse="up", at=at))
        # The grade window's save (400 ms after the release) reaches the
        # camera's stored copy, which the host compares at Esc.
        wait_until(lambda: abs(stored_exposure(client) - (dragged or 99)) < 0.006 or not host.alive(), 15, step=0.2)
        lines = windows.act(target=CAMERA, sheet="escape", answer=answer)
        stored = (settings(lines) or {}).get("grade08_exposure")
        want = seen if answer == "discard" and seen != 99 else dragged
        checks.check("Esc asks, %s answered, no box is left (%s)" % (answer, [l for l in lines if "sheet" in l]),
                     any(l.startswith("asked") for l in lines) and "sheet 0 filters 0" in lines and
                     not any(l.startswith("box") for l in lines))
        checks.check("%s leaves the exposure at %s (%s)" % (answer, want, stored),
                     stored is not None and abs(stored - want) < 0.006)
        checks.check("the grade window follows", wait_until(
            lambda: abs((exposure(grade.act()) or 99) - stored) < 0.006 or not host.alive(), 5, step=0.5))

    # Defaults on the tile's grade-only filter with its grade window open.
    windows.act(close=WINDOW)
    windows.act(close=DIALOG)
    grade.act(press="grade08_editor", source=TILE, filter=GRADE_ONLY)
    wait_until(lambda: exposure(grade.act()) is not None or not host.alive(), 20)
    grade.act(mouse="down")
    grade.act(mouse="move", at=0.7)
    dragged = exposure(grade.act(mouse="up", at=0.7))
    act = lambda **a: windows.act(**dict({"target": TILE, "filter": GRADE_ONLY}, **a))
    act(filters="open")
    wait_until(lambda: "filters 1" in " ".join(act()) or not host.alive(), 20, step=0.5)
    act(filters="select")
    cleared = settings(act(filters="defaults"))
    checks.check("Defaults clears the grade-only filter (%s)" % cleared, cleared is not None and
                 "grade08_exposure" not in cleared)
    checks.check("its grade window follows", wait_until(lambda: exposure(grade.act()) == 0.0, 5, step=0.5))
    back = settings(act(edit="undo"))
    checks.check("Undo brings the exposure back (%s)" % (back or {}).get("grade08_exposure"),
                 back and abs(back.get("grade08_exposure", 0) - dragged) < 0.006)
    checks.check("and the window follows",
                 wait_until(lambda: abs(exposure(grade.act()) - back.get("grade08_exposure", 0)) < 0.006, 5, step=0.5))

    # Renames in the host's own editors, undone and redone.
    lines = act(rename="调色改名")
    time.sleep(0.5)
    checks.check("the filter renamed in the filters window (%s)" % lines[:2],
                 wait_until(lambda: settings(windows.act(target=TILE, filter="调色改名")) is not None, 5))
    act(edit="undo")
    checks.check("Undo gives the filter its name back", settings(act()) is not None)
    checks.check("its grade window stays on it", wait_until(lambda: exposure(grade.act()) is not None, 5))
    act(filters="close")
    lines = windows.act(target=CAMERA, rename="摄像头改名")
    time.sleep(0.5)
    checks.check("the camera renamed in the sources list (%s)" % lines[:2],
                 wait_until(lambda: "no source" not in windows.act(target="摄像头改名"), 5))
    windows.act(target="摄像头改名", edit="undo")
    checks.check("Undo gives the camera its name back", "no source" not in windows.act(target=CAMERA))
    windows.act(target=CAMERA, edit="redo")
    checks.check("Redo renames it again", "no source" not in windows.act(target="摄像头改名"))
    windows.act(target="摄像头改名", edit="undo")
    checks.check("the dock still holds the camera's pages",
                 wait_until(lambda: "slider 1" in " ".join(grade.act(where="dock")) or not host.alive(), 10))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
