#!/usr/bin/env python3
"""End-to-end: the UI thread's longest stall at a program-scene switch in the
real host, with the workspace dock shown (its pages released and built again
for the new scene's camera) and hidden.

  scene_switch.py BUILD_DIR OUT_DIR XCLOSE PROBE [--bare] [--rounds N]

The companion module PROBE runs a 4 ms heartbeat on the UI thread while
obs-websocket switches the program scene between the demo scene and its
scene-background scene, and shows or hides the dock. The longest gap of each
switch is printed (median and worst per condition); a switch with the dock
shown must rebuild the dock's page and stay under a generous bound. --bare
runs the host without the module (the host's own share of the stall).
"""
import statistics
import sys
import time

import obs_host
from obs_host import Checks, Host, wait_until
import demo_collection

LONGEST_GAP_MS = 2000  # a hang, not a figure: the figures are printed
WATCH_MS = 1200


class Switcher:
    def __init__(self, host, client):
        self.host, self.client, self.token = host, client, 0

    def send(self, **settings):
        self.token += 1
        settings = dict(settings, token=self.token)
        if self.token == 1:
            self.client.request("CreateInput", {"sceneName": demo_collection.SCENE, "inputName": "switch probe",
                                                "inputKind": "r417_e2e_switch_probe", "inputSettings": settings})
        else:
            self.client.request("SetInputSettings", {"inputName": "switch probe", "inputSettings": settings,
                                                     "overlay": False})
        return self.token

    def lines(self, token, timeout=20):
        prefix = "[switch-probe] %d: " % token
        wait_until(lambda: prefix + "done" in self.host.log() or not self.host.alive(), timeout)
        return [line.split(prefix, 1)[1] for line in self.host.log().splitlines() if prefix in line]

    def act(self, **settings):
        return self.lines(self.send(**settings))

    def switch(self, scene):
        """The longest UI gap around one switch to scene, and the probe's lines."""
        token = self.send(watch=WATCH_MS)
        time.sleep(0.3)
        self.client.request("SetCurrentProgramScene", {"sceneName": scene})
        lines = self.lines(token)
        for line in lines:
            if "longest loop gap" in line:
                return int(line.rsplit("gap ", 1)[1].split()[0]), lines
        return None, lines


def pages(lines):
    for line in lines:
        if "module pages" in line:
            return int(line.rsplit(" ", 1)[1])
    return -1


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build, out, xclose, probe = args[:4]
    bare = "--bare" in sys.argv
    rounds = 4
    if "--rounds" in sys.argv:
        rounds = int(sys.argv[sys.argv.index("--rounds") + 1])
    checks = Checks()
    host = (obs_host.BareHost if bare else Host)(build, out, xclose, companions=[probe])
    client = host.start()
    switcher = Switcher(host, client)
    switcher.act()
    wait_until(lambda: False, 2.0)
    scenes = [demo_collection.SCENE_BG, demo_collection.SCENE]

    idle, _ = switcher.switch(demo_collection.SCENE)  # already current: no switch
    print("idle watch: longest gap %s ms" % idle)
    conditions = [("host alone", None)] if bare else [("dock shown", "show"), ("dock hidden", "hide")]
    for name, dock in conditions:
        if dock:
            switcher.act(dock=dock)
        wait_until(lambda: False, 1.0)
        gaps, built = [], []
        for i in range(rounds):
            gap, lines = switcher.switch(scenes[i % 2])
            gaps.append(gap if gap is not None else 10 ** 6)
            built.append(pages(lines))
            wait_until(lambda: False, 0.5)
        print("%s: switch gaps %s ms, median %d, worst %d, module pages after %s" %
              (name, gaps, statistics.median(gaps), max(gaps), built), flush=True)
        checks.check("%s: every switch kept the UI thread's loop turning (worst %d ms < %d)" %
                     (name, max(gaps), LONGEST_GAP_MS), max(gaps) < LONGEST_GAP_MS)
        if dock == "show":
            checks.check("dock shown: each switch built the new camera's page again (%s)" % built,
                         all(n >= 1 for n in built))
    client.request("SetCurrentProgramScene", {"sceneName": demo_collection.SCENE})
    if bare:
        rc = host.close()
        checks.check("host exited cleanly (rc %s)" % rc, rc == 0)
    else:
        obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
