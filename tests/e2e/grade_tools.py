#!/usr/bin/env python3
"""End-to-end: the grade editor's curve and web tools driven by the mouse in
the real host, their module presets and their eyedropper.

  grade_tools.py BUILD_DIR OUT_DIR XCLOSE PROBE

The companion module PROBE opens the standalone editor of the demo tile's
grade-only filter and acts on its canvases on the UI thread. On the curve
page: more clicks than a curve holds anchors, an anchor dragged onto its
neighbour and far out of the plot, and a storm of moves must leave a curve the
reader takes (at most 12 anchors, rising x, values in 0..1), keep the UI
thread's loop turning and leave the picture graded by the last values alone.
A value box turned by the wheel while an anchor is dragged is an edit of its
own: undo and redo bring back the curve the drag left on the source. On the web page, nodes dragged
past the lattice and stacked on one another stay finite and inside it.
Malformed curve and web arrays sent while the page is open leave the host
alive and the tool editing. A curve preset saved, edited by hand and loaded
again gives every value of the file exactly. An eyedropper click on the
picture selects anchors; one left pending while the tile is removed ends the
editor with its filter. The host must close cleanly.
"""
import json
import math
import re
import struct
import subprocess
import sys

import obs_host
from obs_host import Checks, Host, Probe, save_shot, wait_until

TILE = "演示色块"
FILTER = "Orvane 独立调色"
LONGEST_GAP_MS = 250  # a stall; the storm's gap is printed (tens of ms here)


def settle():
    wait_until(lambda: False, 0.6)


def taken_in():
    """Waits until the editor has taken in settings sent through obs-websocket:
    it reads them at one of its polls (every 0.5 s) and takes them in at the next."""
    wait_until(lambda: False, 1.2)


def status(lines):
    for line in lines:
        m = re.search(r"status '(.*)'$", line)
        if m:
            return m.group(1)
    return None


def gap(lines):
    for line in lines:
        m = re.search(r"longest loop gap (\d+)", line)
        if m:
            return int(m.group(1))
    return None


def f32(value):
    """A number as the module stores it (single precision)."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return value
    return struct.unpack("f", struct.pack("f", float(value)))[0]


def stored(value):
    if isinstance(value, list):
        return [stored(v) for v in value]
    if isinstance(value, dict):
        return {k: stored(v) for k, v in value.items()}
    return f32(value)


def readable_curve(points):
    """True when the settings reader takes these anchors as they are."""
    xs = [p["x"] for p in points]
    return (2 <= len(points) <= 12 and all(0 <= p["x"] <= 1 and 0 <= p["y"] <= 1 for p in points)
            and all(b - a >= 0.005 - 1e-6 for a, b in zip(xs, xs[1:])))


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    client = host.start()
    probe = Probe(host, client, "r417_e2e_grade_tools_probe", "grade tools probe", "grade-tools-probe")

    def settings():
        return client.request("GetSourceFilter", {"sourceName": TILE, "filterName": FILTER})["filterSettings"]

    def put(values):
        client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": FILTER,
                                                   "filterSettings": values})

    def curve():
        return settings().get("grade08_curve0", [])

    def tile_colour(name):
        path = "%s/%s.png" % (out, name)
        save_shot(client, TILE, path, size=(64, 36))
        result = subprocess.run(["convert", path, "-resize", "1x1!", "-format",
                                 "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "info:"],
                                stdout=subprocess.PIPE, text=True)
        return result.stdout.strip()

    client.request("SetInputSettings", {"inputName": TILE, "inputSettings": {"color": 0xFF806040}})
    probe.act(press="grade08_editor", source=TILE, filter=FILTER)
    checks.check("the editor window shows its curve page",
                 wait_until(lambda: "canvas enabled" in " ".join(probe.act(tab="曲线")), 20))

    # Anchors: more clicks than a curve holds, one dragged onto its neighbour and out of the plot.
    for i in range(15):
        x = 0.04 + i * 0.065
        probe.act(canvas="curves", gesture="d %f %f;u %f %f" % (x, 0.1 + 0.8 * x, x, 0.1 + 0.8 * x))
    settle()
    points = curve()
    checks.check("15 clicks leave 12 anchors the reader takes (%d)" % len(points),
                 len(points) == 12 and readable_curve(points))
    a, b = points[3], points[4]
    probe.act(canvas="curves", gesture="d {0} {1};m {2} {1};m {2} {3};u {2} {3}".format(a["x"], a["y"], b["x"], b["y"]))
    a = points[6]
    probe.act(canvas="curves", gesture="d {0} {1};m {2} {1};m -0.6 1.7;m 1.8 -0.9;u 1.8 -0.9".format(
        a["x"], a["y"], a["x"] + 0.01))
    settle()
    points = curve()
    checks.check("anchors dragged onto a neighbour and out of the plot stay in order inside it",
                 len(points) == 12 and readable_curve(points))

    # A storm of moves on one anchor: the loop keeps turning, the picture ends on the last values.
    a = points[2]
    lines = probe.act(canvas="curves", gesture="d {0} {1};m {0} {2}".format(a["x"], a["y"], a["y"] + 0.03),
                      storm=1500, sx=0.2, sy=0.05)
    longest = gap(lines)
    checks.check("the UI thread's loop never stalled past %d ms during the storm (%s)" % (LONGEST_GAP_MS, longest),
                 longest is not None and longest <= LONGEST_GAP_MS and host.alive())
    settle()
    last = settings()
    after = tile_colour("storm_end")
    put({"grade08_curve0": [{"x": 0, "y": 0}, {"x": 1, "y": 1}]})
    wait_until(lambda: tile_colour("storm_plain") != after, 5)
    put({"grade08_curve0": last["grade08_curve0"]})
    again = wait_until(lambda: tile_colour("storm_again") == after, 5)
    checks.check("the picture after the storm is the one its last curve gives (%s)" % after, again)

    # A value box turned by the wheel during a drag is an edit of its own.
    put({"grade08_curve0": [{"x": 0, "y": 0}, {"x": 0.5, "y": 0.5}, {"x": 1, "y": 1}]})
    taken_in()
    probe.act(canvas="curves", gesture="d 0.5 0.5;m 0.5 0.55;m 0.5 0.6")
    probe.act(wheel="curveHighSoft08", delta=120)
    probe.act(canvas="curves", gesture="m 0.5 0.8;u 0.5 0.8")
    settle()
    middle = lambda: [round(p["y"], 2) for p in curve() if abs(p["x"] - 0.5) < 0.01]  # noqa: E731
    ended = middle()
    probe.act(shortcut="undo")
    probe.act(shortcut="undo")
    settle()
    probe.act(shortcut="redo")
    probe.act(shortcut="redo")
    settle()
    checks.check("undo and redo over a wheel turn during a drag bring back what the drag left (%s, %s)"
                 % (ended, middle()), len(ended) == 1 and ended != [0.5] and middle() == ended)

    # Nodes of the web and of a grid dragged past their lattice and stacked.
    probe.act(tab="蜘蛛网")
    probe.act(click="全选 / 清除")
    probe.act(click="重置所选")
    probe.act(click="全选 / 清除")
    settle()
    nodes = settings()["grade08_mesh"]
    n = nodes[7]
    probe.act(canvas="web", gesture="d {0} {1};m {2} {1};m 3 3;m -4 2;u -4 2".format(n["x"], n["y"], n["x"] + 0.05))
    target = nodes[14]
    for i in (8, 9, 10):
        n = nodes[i]
        probe.act(canvas="web", gesture="d {0} {1};m {2} {3};u {2} {3}".format(n["x"], n["y"], target["x"],
                                                                               target["y"]))
    probe.act(combo="warperPage08", index=1)
    grid = settings()["grade08_cl_grid0"]
    n = grid[8]
    probe.act(canvas="grid0", gesture="d {0} {1};m {2} {1};m 2 -1;u 2 -1".format(n["x"], n["y"], n["x"] + 0.03))
    for i in (15, 20):
        n = grid[i]
        probe.act(canvas="grid0", gesture="d {0} {1};m {2} {3};u {2} {3}".format(n["x"], n["y"], grid[14]["x"],
                                                                                 grid[14]["y"]))
    settle()
    now = settings()
    web_ok = all(math.isfinite(n["x"]) and math.isfinite(n["y"]) and math.hypot(n["x"], n["y"]) <= 1.0 + 1e-6
                 for n in now["grade08_mesh"])
    grid_ok = all(0 <= n["x"] <= 1 and 0 <= n["y"] <= 1 for n in now["grade08_cl_grid0"])
    moved = now["grade08_mesh"][7] != nodes[7] and now["grade08_cl_grid0"][8] != grid[8]
    checks.check("web and grid nodes dragged past the lattice and stacked stay inside it",
                 web_ok and grid_ok and moved)
    probe.act(combo="warperPage08", index=0)

    # Malformed arrays while the page is open: the host lives and the tool still edits.
    malformed = [
        {"grade08_mesh_hue": 6, "grade08_mesh_sat": 6, "grade08_mesh": [{"x": "a", "y": {}, "luma": []}] * 36},
        {"grade08_mesh_hue": 24, "grade08_mesh_sat": 24, "grade08_mesh": [{"x": 5, "y": -5, "radius": 1e30}] * 576},
        {"grade08_cl_cols": 24, "grade08_cl_rows": 4, "grade08_cl_grid0": [{"x": 7, "y": -7, "locked": 3}] * 9},
        {"grade08_curve0": [{"x": 0.5, "y": 0.5}] * 20, "grade08_secondary0": [[0, 0], {"x": 2}],
         "grade08_curve1": [{"x": 0, "y": 1e308, "in_x": "z"}, {"x": 1, "y": -1e308}], "grade08_curve1_bezier": 1},
    ]
    for values in malformed:
        put(values)
        settle()
    taken_in()
    probe.act(tab="曲线")
    probe.act(canvas="curves", gesture="d 0.3 0.3;m 0.33 0.4;m 0.35 0.45;u 0.35 0.45")
    settle()
    points = curve()
    checks.check("malformed curve and web arrays: the host lives and a drag edits the curve (%d anchors)"
                 % len(points), host.alive() and readable_curve(points) and any(
                     abs(p["x"] - 0.35) < 0.01 and abs(p["y"] - 0.45) < 0.01 for p in points))

    # The curve preset saved, edited by hand and loaded again.
    for x, y in ((0.2, 0.35), (0.7, 0.85)):
        probe.act(canvas="curves", gesture="d %f %f;u %f %f" % (x, y, x, y))
    probe.act(click="curveBezier08")
    probe.act(click="curveMode1")
    for x, y in ((0.1, 0.6), (0.5, 0.3)):
        probe.act(canvas="curves", gesture="d %f %f;u %f %f" % (x, y, x, y))
    probe.act(click="curveMode0")
    path = out + "/曲线参数.json"
    probe.act(click="gradeModule2Save")
    saved = status(probe.act(file=path))
    with open(path, encoding="utf-8") as f:
        preset = json.load(f)
    parameters = preset["parameters"]
    before = settings()
    checks.check("the curve preset is saved with the filter's values (%s)" % saved,
                 all(stored(v) == stored(before.get(k)) for k, v in parameters.items()))
    parameters["grade08_secondary0"][1]["y"] = 0.123456789
    parameters["grade08_curve_intensity1"] = 0.3
    with open(path, "w", encoding="utf-8") as f:
        json.dump(preset, f, ensure_ascii=False, indent=1)
    probe.act(click="gradeModule2Reset")
    probe.act(click="gradeModule2Import")
    loaded = status(probe.act(file=path))
    settle()
    now = settings()
    differ = [k for k, v in parameters.items() if stored(v) != stored(now.get(k))]
    checks.check("the edited preset loads every value exactly (%s; differ %s)" % (loaded, differ), not differ)

    # The eyedropper: a click on the picture selects anchors; one pending while the tile goes.
    count = len(curve())
    probe.act(click="curveEyedropper08")
    probe.act(px=0.5, py=0.5)
    chosen = wait_until(lambda: status(probe.act()) == "已选择采样颜色对应的控制点。", 5)
    checks.check("an eyedropper click selects the colour's anchors", chosen and len(curve()) > count)
    probe.act(click="curveEyedropper08")
    probe.act(px=0.5, py=0.5)
    client.request("RemoveInput", {"inputName": TILE})
    checks.check("the tile removed with a pick pending: the editor went and its filter was destroyed",
                 wait_until(lambda: "editors 0" in " ".join(probe.act()), 10)
                 and wait_until(lambda: host.has("private source '%s' destroyed" % FILTER), 10))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
