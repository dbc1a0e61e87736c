#!/usr/bin/env python3
"""End-to-end: the dock's periodic polls while the host's render is slow.

  slow_render_polls.py BUILD_DIR OUT_DIR XCLOSE DEPTH_PROBE

The demo's tile with the module's three filters grows to 2000×2000 and joins
the second scene, which goes on program: each frame of that scene then takes
the graphics thread long. The UI thread's loop is watched with the host alone,
with the workspace's 抠像 module shown for the second camera (its embedded
region editor polls) and with the 景深镜头 tab's depth panel shown (its status
poll walks the scene). A poll that walks the scene on the UI thread waits for
the scene's render; none may stall the loop much past what the host alone
shows.
"""
import re
import sys

import obs_host
from obs_host import Checks, Host, wait_until
import depth_of_field as dof

TILE = "演示色块"
SIDE = 2000
WATCH_MS = 3000
SLACK_MS = 150  # over the host's own longest gap (software GL)


def longest_gap(probe, client):
    lines = probe.act(watch=WATCH_MS)
    stats = client.request("GetStats")
    print("  (render %.0f ms a frame)" % stats["averageFrameRenderTime"], flush=True)
    return next((int(m.group(1)) for m in (re.search(r"longest loop gap (\d+)", l) for l in lines) if m), None)


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    client = host.start()
    client.request("SetInputSettings", {"inputName": TILE, "inputSettings": {"width": SIDE, "height": SIDE}})
    client.request("CreateSceneItem", {"sceneName": obs_host.demo_collection.SCENE_BG, "sourceName": TILE})
    client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG})
    probe = obs_host.Probe(host, client, "r417_e2e_depth_probe", dof.PROBE, "depth-probe")
    probe.act()
    alone = longest_gap(probe, client)
    print("host alone: longest UI loop gap %s ms" % alone, flush=True)

    client.request("PressInputPropertiesButton", {"inputName": dof.CAMERA, "propertyName": "matting"})
    state = {}
    wait_until(lambda: (state.update(dof.panel_state(probe.act())) or state["panel"]) or not host.alive(), 30)
    matting = longest_gap(probe, client)
    print("抠像 module shown: longest UI loop gap %s ms" % matting, flush=True)

    probe.act(click="添加背景")
    probe.act(click="景深镜头")
    wait_until(lambda: (state.update(dof.panel_state(probe.act())) or state.get("shown") == 1)
               or not host.alive(), 20, step=0.3)
    depth = longest_gap(probe, client)
    print("depth panel shown: longest UI loop gap %s ms" % depth, flush=True)

    bound = (alone or 0) + SLACK_MS
    checks.check("the host alone was watched (%s ms)" % alone, alone is not None)
    checks.check("with the 抠像 module shown the loop never stalled past %d ms (%s)" % (bound, matting),
                 matting is not None and matting <= bound)
    checks.check("with the depth panel shown the loop never stalled past %d ms (%s)" % (bound, depth),
                 depth is not None and depth <= bound)
    checks.check("the depth panel names the chosen image (%s)" % state.get("sources"),
                 dof.IMAGE in state.get("sources", ""))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
