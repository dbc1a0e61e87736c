#!/usr/bin/env python3
"""End-to-end: the dock's periodic polls while the host's render is slow.

  slow_render_polls.py BUILD_DIR OUT_DIR XCLOSE DEPTH_PROBE [--bare]

The demo's tile with the module's three filters grows to 2000×2000 and joins
the second scene, which goes on program: each frame of that scene then takes
the graphics thread long. The UI thread's loop is watched with the dock alone
(its scene sync), with the workspace's 抠像 module shown for the second
camera (its embedded region editor polls), with the 景深镜头 tab's depth
panel shown (its status poll) and while a user drags the panel's aperture
slider (each step checks the chosen background). A poll that walks the scene
on the UI thread waits for the scene's render: none may stall the loop near a
frame's render, and the drag's moves run on time. --bare runs the host
without the module (the host's own longest gap, the floor).
"""
import re
import sys

import obs_host
from obs_host import Checks, Host, wait_until
import depth_of_field as dof

TILE = "演示色块"
SIDE = 2000
WATCH_MS = 3000
SLACK_MS = 150  # over a frame's render (software GL)
DRAG_STEP_MS = 30  # the probe's drag moves this often


def longest_gap(probe, client, lines=None, **settings):
    lines = lines if lines is not None else []
    lines += probe.act(watch=WATCH_MS, **settings)
    stats = client.request("GetStats")
    print("  (render %.0f ms a frame; %s)" % (stats["averageFrameRenderTime"],
                                          "; ".join(l for l in lines if l.startswith("drag"))), flush=True)
    return next((int(m.group(1)) for m in (re.search(r"longest loop gap (\d+)", l) for l in lines) if m), None)


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    bare = "--bare" in sys.argv
    checks = Checks()
    host = (obs_host.BareHost if bare else Host)(build, out, xclose, companions=[probe_module])
    client = host.start()
    client.request("SetInputSettings", {"inputName": TILE, "inputSettings": {"width": SIDE, "height": SIDE}})
    client.request("CreateSceneItem", {"sceneName": obs_host.demo_collection.SCENE_BG, "sourceName": TILE})
    client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG})
    probe = obs_host.Probe(host, client, "r417_e2e_depth_probe", dof.PROBE, "depth-probe")
    probe.act()
    if bare:
        alone = longest_gap(probe, client)
        print("host alone, without the module: longest UI loop gap %s ms" % alone, flush=True)
        checks.check("the host alone was watched (%s ms)" % alone, alone is not None)
        rc = host.close()
        checks.check("host exited cleanly (rc %s)" % rc, rc == 0)
        return checks.finish(out)

    # The switch binds the dock to the scene's camera and builds its page.
    settle = longest_gap(probe, client)
    print("program switched, the dock following: longest UI loop gap %s ms" % settle, flush=True)
    dock = longest_gap(probe, client)
    print("dock alone: longest UI loop gap %s ms" % dock, flush=True)

    client.request("PressInputPropertiesButton", {"inputName": dof.CAMERA, "propertyName": "matting"})
    state = {}
    wait_until(lambda: (state.update(dof.panel_state(probe.act())) or state["panel"]) or not host.alive(), 30)
    matting = longest_gap(probe, client)
    print("抠像 module shown: longest UI loop gap %s ms" % matting, flush=True)

    probe.act(click="添加背景")
    probe.act(click="景深镜头")
    wait_until(lambda: (state.update(dof.panel_state(probe.act())) or
                        (state.get("shown") == 1 and state.get("controls") == 1)) or not host.alive(), 20, step=0.3)
    depth = longest_gap(probe, client)
    print("depth panel shown: longest UI loop gap %s ms" % depth, flush=True)
    drag_lines = []
    drag = longest_gap(probe, client, lines=drag_lines, drag="depth08_aperture")
    print("depth panel's aperture dragged: longest UI loop gap %s ms" % drag, flush=True)
    render = client.request("GetStats")["averageFrameRenderTime"]
    moves = next((int(m.group(1)) for m in (re.search(r"dragged (\d+) moves", l) for l in drag_lines) if m), 0)

    # A poll that waits for the render waits up to a frame; its longest wait
    # over a watch comes near a whole frame.
    bound = max(render / 2, 60)
    for name, gap in (("the dock alone", dock), ("the 抠像 module shown", matting),
                      ("the depth panel shown", depth)):
        checks.check("with %s the loop never stalled for the render (%s ms, bound %.0f ms)" % (name, gap, bound),
                     gap is not None and gap < bound)
    # The drag's first step reads the scene as it is (one wait at most); no
    # later step waits, so each of its moves runs on time.
    wanted = WATCH_MS // DRAG_STEP_MS
    checks.check("the aperture drag made its moves on time (%d of %d)" % (moves, wanted), moves >= 0.8 * wanted)
    checks.check("dragging the aperture the loop never stalled past a frame (%s ms, %.0f ms a frame)" %
                 (drag, render), drag is not None and drag <= render + SLACK_MS)
    checks.check("the depth panel names the chosen image (%s)" % state.get("sources"),
                 dof.IMAGE in state.get("sources", ""))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
