#!/usr/bin/env python3
"""End-to-end: the demo camera's clean plate pointed at files that are no
usable image, the way a remote tool or a hand-edited collection does.

  plate_paths.py BUILD_DIR OUT_DIR XCLOSE

The workspace dock shows the camera's 抠像 page at start, with its clean-plate
library, which looks at the camera's current plate. For each path below the
camera's matting settings get it through obs-websocket (SetInputSettings);
the host must keep answering and keep the path as set. Then the program
scene changes, so that the dock lets go of the camera's page, and the host
must still answer and close cleanly: a reader that waits on a path for good
(a named pipe without a writer) would keep the page, and the host, waiting.
"""
import os
import struct
import sys

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"


def hostile_files(folder):
    """(name, path) of the cases, made in `folder`."""
    os.makedirs(folder, exist_ok=True)
    cases = []

    def add(name, path):
        cases.append((name, path))

    empty = os.path.join(folder, "empty.png")
    open(empty, "wb").close()
    add("empty file", empty)
    corrupt = os.path.join(folder, "corrupt.png")
    with open(corrupt, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8)
    add("corrupt image", corrupt)
    directory = os.path.join(folder, "folder.png")
    os.makedirs(directory, exist_ok=True)
    add("directory", directory)
    add("missing file", os.path.join(folder, "missing.png"))
    # A top-down BMP, the format of captured plates, of 16000 x 16000 (a sparse
    # gigabyte): refused by its header, never decoded on the graphics thread.
    huge = os.path.join(folder, "huge.bmp")
    with open(huge, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + 16000 * 16000 * 4, 0, 0, 54) +
                struct.pack("<IiiHHIIiiII", 40, 16000, -16000, 1, 32, 0, 16000 * 16000 * 4, 2835, 2835, 0, 0))
        f.truncate(54 + 16000 * 16000 * 4)
    add("huge top-down BMP", huge)
    pipe = os.path.join(folder, "pipe.png")
    if not os.path.exists(pipe):
        os.mkfifo(pipe)
    add("named pipe without a writer", pipe)
    return cases


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    checks.check("the dock bound the camera", wait_until(
        lambda: host.has("[workspace08] bound camera '%s'" % CAMERA) or not host.alive(), 30))
    for name, path in hostile_files(os.path.join(host.out, "plates")):
        client.request("SetInputSettings", {"inputName": CAMERA,
                                            "inputSettings": {"matting_settings": {"clean_plate_path": path}}})
        # The dock's page and the filter take the path at their next refresh.
        wait_until(lambda: not host.alive(), 2)
        ok, data = client.request("GetInputSettings", {"inputName": CAMERA}, check=False) if host.alive() \
            else (False, {})
        stored = data.get("inputSettings", {}).get("matting_settings", {}).get("clean_plate_path")
        checks.check("%s: the host answers and keeps the path" % name, ok and stored == path)
    checks.check("the huge BMP is refused by its header", host.has(
        "custom unavailable reason=image-too-large path=%s plate=16000x16000" % os.path.join(host.out, "plates",
                                                                                            "huge.bmp")))
    # The dock lets go of the camera's page when the program scene shows no
    # camera of its: the host must still answer afterwards.
    try:
        client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG})
        answers = client.request("GetCurrentProgramScene").get("currentProgramSceneName") == \
            obs_host.demo_collection.SCENE_BG
    except (OSError, obs_host.obs_ws.websocket.WebSocketException) as error:
        print("no answer after the scene switch: %s" % error)
        answers = False
    checks.check("the host answers after a scene switch", answers)
    host.screenshot("plate_paths.png")
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
