#!/usr/bin/env python3
"""End-to-end: the grading-mask panel and its preview inside the real host.

  mask_panel.py BUILD_DIR OUT_DIR XCLOSE PROBE_MODULE

A companion module (mask_panel_probe.cpp) opens the panel with a document of
three shapes in a window of the host once it has loaded, draws a rectangle
with the panel's tool and logs what the panel saves. The window must be drawn
with the module's look under the host's theme, the save must hold the new
shape, a save off the UI thread must be refused, and the host must close
cleanly.
"""
import sys

import obs_host
from obs_host import Checks, Host, wait_until

TITLE = "蒙版面板"
SAVED = "[mask-probe] saved 4 shapes, last '蒙版 04' type 0 from (0.70, 0.60) to (0.90, 0.90)"


def main():
    build, out, xclose, probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe])
    host.start()
    checks.check("panel and preview created", wait_until(
        lambda: host.has("[mask-probe] created preview yes, panel yes") or not host.alive(), 30))
    checks.check("the drawn rectangle is saved", wait_until(lambda: host.has(SAVED) or not host.alive(), 30))
    checks.check("one edit: one beforeChange, one changed, one editFinished",
                 host.has("[mask-probe] callbacks before 1 changed 1 finished 1"))
    checks.check("a save off the UI thread is refused", host.has("[mask-probe] save off the UI thread: null"))
    shown = wait_until(lambda: TITLE in host.windows() or not host.alive(), 30) and host.alive()
    checks.check("panel window shown", shown)
    checks.check("panel window drawn", shown and host.screenshot_drawn("mask_panel.png", TITLE))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
