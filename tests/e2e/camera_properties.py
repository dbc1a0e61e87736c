#!/usr/bin/env python3
"""End-to-end: the composite camera's property sheet opens in the real host.

  camera_properties.py BUILD_DIR OUT_DIR XCLOSE

The demo camera plays its clip (test-video mode). Its properties are opened as
a user or a remote tool opens them (OpenInputPropertiesDialog); the host must
survive, show the sheet and close cleanly. Then the same in camera mode.
"""
import sys

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
# The properties window's title names the source in quotes ("属性 'Orvane摄像头'").
SHEET_TITLE = "'%s'" % CAMERA


def sheet_shown(host):
    return SHEET_TITLE in host.windows()


def open_sheet(checks, host, client, mode_name, shot):
    ok, _ = client.request("OpenInputPropertiesDialog", {"inputName": CAMERA}, check=False)
    checks.check("properties asked for in %s mode" % mode_name, ok)
    shown = wait_until(lambda: sheet_shown(host) or not host.alive(), 30) and host.alive()
    checks.check("property sheet shown in %s mode" % mode_name, shown)
    checks.check("property sheet drawn in %s mode" % mode_name, shown and host.screenshot_drawn(shot, SHEET_TITLE))
    alive = host.alive() and client.request("GetVersion", check=False)[0]
    checks.check("host survives the sheet in %s mode" % mode_name, alive)
    if shown:
        closed = host.close_window(SHEET_TITLE)
        checks.check("property sheet closed (%s mode)" % mode_name,
                     closed and wait_until(lambda: not sheet_shown(host), 30))
    return alive


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    settings = client.request("GetInputSettings", {"inputName": CAMERA})["inputSettings"]
    checks.check("camera in test-video mode", settings.get("input_mode") == 1)
    if open_sheet(checks, host, client, "test-video", "camera_properties_video.png"):
        client.request("SetInputSettings", {"inputName": CAMERA, "inputSettings": {"input_mode": 0}})
        checks.check("camera switched to camera mode", wait_until(
            lambda: host.has("(v4l2_input) created") or not host.alive(), 30))
        open_sheet(checks, host, client, "camera", "camera_properties_camera.png")
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
