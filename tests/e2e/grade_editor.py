#!/usr/bin/env python3
"""End-to-end: the grade editor in the real host, opened the ways a user opens it.

  grade_editor.py BUILD_DIR OUT_DIR XCLOSE PRESS_PROBE

The composite camera's "打开调色…" button, pressed through obs-websocket on a
host thread, opens the standalone window "Orvane摄像头 · 调色" through a queued
call. A matting filter's "打开调色面板" button, pressed by the companion module
PRESS_PROBE on the host's UI thread, replaces it with the window of that
filter: one window at a time, closed like a window manager closes it, and the
host must close cleanly afterwards.
"""
import sys

import obs_host
from obs_host import Checks, Host, wait_until
from matting_settings import press_filter_button

CAMERA = "Orvane摄像头"
TITLE = "Orvane摄像头 · 调色"


def press_on_ui_thread(host, client, source, button, token):
    """Has the companion press `button` of `source` on the host's UI thread, as
    its property sheet does; true once the press is logged."""
    settings = {"source": source, "filter": "", "button": button, "token": token}
    line = "[press-probe] '%s' on '%s': pressed" % (button, source)
    before = host.count(line)
    client.request("CreateInput", {"sceneName": obs_host.demo_collection.SCENE, "inputName": "ui press probe",
                                   "inputKind": "r417_e2e_press", "inputSettings": settings})
    return wait_until(lambda: host.count(line) > before or not host.alive(), 30) and host.alive()


def window_count(host):
    return sum(1 for line in host.windows().splitlines() if '"%s"' % TITLE in line)


def main():
    build, out, xclose, probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe])
    client = host.start()

    # On the UI thread the camera's button shows the dock's 调色 module.
    checks.check("camera's 打开调色… pressed on the UI thread", press_on_ui_thread(host, client, CAMERA, "grade", 0))
    wait_until(lambda: not host.alive(), 2)
    checks.check("the dock takes it: no window", host.alive() and window_count(host) == 0)
    checks.check("the dock's editor is built", host.has("[workspace08] bound camera '%s'" % CAMERA))
    host.screenshot("grade_workspace.png")

    # obs-websocket presses the camera's button on its own thread, where the dock
    # cannot be asked: the open is queued to the UI thread and shows the window.
    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"},
                           check=False)
    checks.check("camera's 打开调色… pressed from a host thread", ok)
    shown = wait_until(lambda: window_count(host) == 1 or not host.alive(), 30)
    checks.check("a window titled %s appears" % TITLE, shown and host.alive())
    checks.check("window drawn", shown and host.screenshot_drawn("grade_editor.png", '"%s"' % TITLE))
    # The live preview on the left shows the camera's keyed picture once its first
    # frame is in: the band below the waiting text is then no longer one colour.
    checks.check("the preview shows the camera's picture",
                 shown and host.screenshot_drawn("grade_editor_live.png", '"%s"' % TITLE, band=(0.01, 0.35, 0.5, 0.6)))

    # Another filter's button, pressed on the UI thread: its window replaces the first.
    checks.check("filter's grade button pressed", press_filter_button(host, client, "grade08_editor", 0))
    wait_until(lambda: not host.alive(), 1)
    checks.check("one window for the other filter (%d)" % window_count(host), window_count(host) == 1)
    checks.check("pressed again", press_filter_button(host, client, "grade08_editor", 1))
    wait_until(lambda: not host.alive(), 1)
    checks.check("still one window (%d)" % window_count(host), window_count(host) == 1)
    checks.check("window drawn for the filter", host.screenshot_drawn("grade_editor_filter.png", '"%s"' % TITLE))

    closed = host.close_window(TITLE)
    checks.check("window closed like a window manager closes it",
                 closed and wait_until(lambda: window_count(host) == 0, 30))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
