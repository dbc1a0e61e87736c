#!/usr/bin/env python3
"""End-to-end: the matting settings dialog "抠像设置" in the real host, opened
the way a user opens it.

  matting_settings.py BUILD_DIR OUT_DIR XCLOSE PRESS_PROBE

The composite camera's "抠像与调色…" button is pressed through obs-websocket
(PressInputPropertiesButton) on one of its threads, not the host's UI thread:
the open is refused with a log line, so no dialog opens. The matting filter's
"打开抠像与调色" button, which obs-websocket cannot reach, is pressed by the
companion module PRESS_PROBE on the host's UI thread (its input type
"r417_e2e_press"): the dialog opens over the main window, once per filter,
remembers its window state when it is closed, and opens again at the
safety-region section from the region button.
"""
import glob
import os
import sys

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
TILE = "演示色块"
FILTER = "Orvane 抠像调色"
TITLE = "抠像设置"
FONT_LINE = "[settings08] requested font=Noto Sans SC; numeric font=Noto Sans CJK SC; pixel size=13"


def dialog_count(host):
    return sum(1 for line in host.windows().splitlines() if '"%s"' % TITLE in line)


def press_filter_button(host, client, button, token):
    """Creates (first time) or updates the companion's input so that it presses
    `button` on the tile's matting filter; true once the press is logged."""
    settings = {"source": TILE, "filter": FILTER, "button": button, "token": token}
    line = "[press-probe] '%s' on '%s' / %s: pressed" % (button, TILE, FILTER)
    before = host.count(line)
    if token == 0:
        client.request("CreateInput", {"sceneName": obs_host.demo_collection.SCENE, "inputName": "press probe",
                                       "inputKind": "r417_e2e_press", "inputSettings": settings})
    else:
        client.request("SetInputSettings", {"inputName": "press probe", "inputSettings": settings})
    return wait_until(lambda: host.count(line) > before or not host.alive(), 30) and host.alive()


def remembered_state(host):
    """The host's default settings file that holds the dialog's window state."""
    for path in glob.glob(os.path.join(host.config, "**", "*.conf"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "[orv08]" in text and "graphite15=true" in text and "geometry=" in text:
            return path
    return None


def main():
    build, out, xclose, probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe])
    client = host.start()

    # The camera's button, pressed off the UI thread: refused.
    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "matting"},
                           check=False)
    checks.check("camera's 抠像与调色… pressed", ok)
    wait_until(lambda: not host.alive(), 2)
    checks.check("the camera's request off the UI thread: no dialog", host.alive() and dialog_count(host) == 0)
    checks.check("the refusal is logged", wait_until(lambda: host.has("[settings08] Open requires OBS UI thread"), 5))
    host.screenshot("matting_camera_button.png")

    # The filter's button: the dialog.
    checks.check("filter's 打开抠像与调色 pressed", press_filter_button(host, client, "settings08_open", 0))
    shown = wait_until(lambda: dialog_count(host) == 1 or not host.alive(), 30)
    checks.check("a window titled %s appears" % TITLE, shown and host.alive())
    geometry = host.window_geometry('"%s"' % TITLE)
    checks.check("dialog is 1320×820 (%s)" % (geometry,), geometry is not None and geometry[:2] == (1320, 820))
    checks.check("dialog font resolved to Noto Sans CJK SC", wait_until(lambda: host.has(FONT_LINE), 10))
    checks.check("dialog drawn", host.screenshot_drawn("matting_settings.png", '"%s"' % TITLE))

    checks.check("pressed again", press_filter_button(host, client, "settings08_open", 1))
    wait_until(lambda: not host.alive(), 1)
    checks.check("one dialog per filter (%d)" % dialog_count(host), dialog_count(host) == 1)

    closed = host.close_window(TITLE)
    checks.check("dialog closed like a window manager closes it",
                 closed and wait_until(lambda: dialog_count(host) == 0, 30))
    checks.check("its window state is remembered (%s)" % remembered_state(host),
                 wait_until(lambda: remembered_state(host) is not None, 10))

    # The region button opens it again, at the safety-region section.
    checks.check("filter's region button pressed", press_filter_button(host, client, "region08_editor", 2))
    checks.check("the dialog opens again", wait_until(lambda: dialog_count(host) == 1 or not host.alive(), 30))
    checks.check("dialog drawn at the safety section",
                 host.screenshot_drawn("matting_settings_safety.png", '"%s"' % TITLE))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
