#!/usr/bin/env python3
"""End-to-end: files the host must not open on their way into the demo
camera's camera-and-background group, through the workspace's effect
background page in the real host.

  scene_background_media.py BUILD_DIR OUT_DIR XCLOSE BACKGROUND_PROBE

The camera filter's own background is a FIFO (set through obs-websocket, as
a tool would); the filter refuses it. Adding an image on the page then moves
the camera into its group: the FIFO must stay in the filter, not become an
image source of the group (the host's image source opens its file on the UI
thread as it is made, and a FIFO holds it for good). An image whose header
claims 8200 × 8200 pixels, chosen on the page, must be refused with a log line
and never reach the host's image loader. The host must answer throughout and
close cleanly.
"""
import os
import struct
import sys
import time
import zlib

import effect_background as eb
import obs_host
from obs_host import Checks, Host, wait_until


def write_oversized_png(path, side=8200):
    """A PNG whose header claims side × side pixels, without pixel data."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", b"") + chunk(b"IEND", b""))


def answers(client):
    """Seconds obs-websocket took for GetStats."""
    start = time.monotonic()
    client.request("GetStats")
    return time.monotonic() - start


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    client = host.start()
    media = eb.make_media(os.path.join(host.out, "media"))
    fifo = os.path.join(host.out, "media", "pipe.png")
    os.mkfifo(fifo)
    huge = os.path.join(host.out, "media", "huge.png")
    write_oversized_png(huge)
    probe = eb.make_probe(host, client)

    settings = client.request("GetInputSettings", {"inputName": eb.CAMERA})["inputSettings"]
    matting = dict(settings.get("matting_settings", {}))
    matting.update(composition08_enabled=True, background08_kind=2, background08_file=fifo)
    client.request("SetInputSettings", {"inputName": eb.CAMERA, "inputSettings": {"matting_settings": matting}})
    refused = "[composition08] background media not opened (not a regular file): " + fifo
    checks.check("the filter refuses the FIFO", wait_until(lambda: host.has(refused) or not host.alive(), 20))

    ok, _ = client.request("PressInputPropertiesButton", {"inputName": eb.CAMERA, "propertyName": "matting"},
                           check=False)
    state = {}
    wait_until(lambda: (state.update(eb.page_state(probe.act(where="dock"))) or state["page"]) or not host.alive(), 30)
    checks.check("the workspace's effect background page is found", ok and state.get("page", False))

    state = eb.page_state(probe.act(where="dock", kind=2, button="add", file=media["group_image.png"]))
    checks.check("adding an image on the page returns (%s)" % state.get("rows"), len(state.get("rows", [])) == 1)
    members = eb.group_members(client)
    checks.check("the group holds the new image and the camera, not the FIFO (%s)" % members,
                 members is not None and len(members) == 2 and members[-1] == eb.CAMERA)
    checks.check("the FIFO was not moved, and the log says so",
                 host.has("scene background: the filter's background not opened (not a regular file): " + fifo)
                 and not host.has("loading texture '%s'" % fifo))
    seconds = answers(client)
    checks.check("the host answers (%.3f s)" % seconds, seconds < 2)

    state = eb.page_state(probe.act(where="dock", kind=2, button="add", file=huge))
    checks.check("an 8200 × 8200 image is refused on the page (%s)" % state.get("rows"),
                 host.has("background file refused: '%s' is an image of 8200x8200" % huge)
                 and len(state.get("rows", [])) == 1)
    checks.check("it never reached the host's image loader", not host.has("loading texture '%s'" % huge))

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
