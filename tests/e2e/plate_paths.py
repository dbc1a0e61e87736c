#!/usr/bin/env python3
"""End-to-end: the demo camera's clean plate pointed at files that are no
usable image, the way a remote tool or a hand-edited collection does.

  plate_paths.py BUILD_DIR OUT_DIR XCLOSE

The workspace dock shows the camera's 抠像 page at start, with its clean-plate
library, which looks at the camera's current plate. For each path below the
camera's matting settings get it through obs-websocket (SetInputSettings);
the host must keep answering and keep the path as set. The host must then
close cleanly: a reader that waits on a path for good (a named pipe without a
writer) keeps the host from closing.
"""
import os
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
    host.screenshot("plate_paths.png")
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
