#!/usr/bin/env python3
"""End-to-end: the grade editor in the real host, opened the ways a user opens it.

  grade_editor.py BUILD_DIR OUT_DIR XCLOSE PRESS_PROBE

The composite camera's "打开调色…" button goes to the workspace dock, which
shows its 调色 module with the embedded editor (no window opens). The matting
filter's "打开调色面板" button, pressed by the companion module PRESS_PROBE on
the host's UI thread, opens the standalone window "Orvane摄像头 · 调色": once
per filter, closed like a window manager closes it, and the host must close
cleanly afterwards.
"""
import sys

import obs_host
from obs_host import Checks, Host, wait_until
from matting_settings import press_filter_button

CAMERA = "Orvane摄像头"
TITLE = "Orvane摄像头 · 调色"


def window_count(host):
    return sum(1 for line in host.windows().splitlines() if '"%s"' % TITLE in line)


def main():
    build, out, xclose, probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe])
    client = host.start()

    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"},
                           check=False)
    checks.check("camera's 打开调色… pressed", ok)
    wait_until(lambda: not host.alive(), 2)
    checks.check("the dock takes the camera's request: no window", host.alive() and window_count(host) == 0)
    host.screenshot("grade_workspace.png")

    checks.check("filter's grade button pressed", press_filter_button(host, client, "grade08_editor", 0))
    shown = wait_until(lambda: window_count(host) == 1 or not host.alive(), 30)
    checks.check("a window titled %s appears" % TITLE, shown and host.alive())
    checks.check("window drawn", shown and host.screenshot_drawn("grade_editor.png", '"%s"' % TITLE))

    checks.check("pressed again", press_filter_button(host, client, "grade08_editor", 1))
    wait_until(lambda: not host.alive(), 1)
    checks.check("one window per filter (%d)" % window_count(host), window_count(host) == 1)

    closed = host.close_window(TITLE)
    checks.check("window closed like a window manager closes it",
                 closed and wait_until(lambda: window_count(host) == 0, 30))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
