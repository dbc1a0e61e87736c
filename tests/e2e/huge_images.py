#!/usr/bin/env python3
"""End-to-end: images larger than the module takes (8192 × 8192 pixels) as
the clean plate and as the effect background, in formats the host's image
loader decodes but whose size Qt cannot read here (WebP, which the effect
background's file dialog offers, and TGA), and in PNG, whose size it reads.

  huge_images.py BUILD_DIR OUT_DIR XCLOSE

Each case gives the demo tile's matting filter the path through
obs-websocket. The module must refuse the image before decoding it (a decode
of 8200 × 8200 pixels stalls the graphics thread and takes gigabytes for
nothing: no frame is that large) and log its refusal; it must not decode it.
The files are of one colour: a few kilobytes (WebP), 80 kB (PNG), 2.6 MB (run-length TGA).
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

import obs_host
from obs_host import Checks, Host, wait_until

TILE = "演示色块"
FILTER = "Orvane 抠像调色"
SIDE = 8200


def write_tga(path, side):
    """A run-length encoded 32-bit TGA of one colour."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 32, 8)
    pixel = bytes([0xA0, 0x70, 0x30, 0xFF])
    full, rest = divmod(side * side, 128)
    with open(path, "wb") as f:
        f.write(header + (b"\xff" + pixel) * full + ((bytes([0x80 + rest - 1]) + pixel) if rest else b""))


def write_png(path, side):
    """An 8-bit grey PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    packer = zlib.compressobj(9)
    row = b"\x00" + b"\x80" * side
    body = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
                + chunk(b"IDAT", body) + chunk(b"IEND", b""))


def make_images(folder):
    """{format: path} of the images that could be made here."""
    os.makedirs(folder, exist_ok=True)
    images = {}
    tga = os.path.join(folder, "huge.tga")
    write_tga(tga, SIDE)
    images["tga"] = tga
    png = os.path.join(folder, "huge.png")
    write_png(png, SIDE)
    images["png"] = png
    webp = os.path.join(folder, "huge.webp")
    if shutil.which("convert") and subprocess.run(
            ["convert", "-size", "%dx%d" % (SIDE, SIDE), "xc:#3070a0", "-define", "webp:lossless=true", webp],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        images["webp"] = webp
    return images


# (what, settings for the path, the module's refusal line, a sign that the image was decoded)
CASES = [
    ("clean plate", lambda p: {"clean_plate_path": p},
     lambda p, line: "[r417-plate] custom unavailable reason=" in line and "path=%s " % p in line
     and "reason=size-mismatch" not in line and "reason=decode-or-texture-failed" not in line,
     lambda p: "custom unavailable reason=size-mismatch path=%s plate=%dx%d" % (p, SIDE, SIDE)),
    ("effect background", lambda p: {"composition08_enabled": True, "background08_kind": 2, "background08_file": p},
     lambda p, line: "[composition08] background media not opened (" in line and line.endswith(p),
     lambda p: "loading texture '%s'" % p),
]


def refused(host, refusal, path):
    return any(refusal(path, line) for line in host.log().splitlines())


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    images = make_images(os.path.join(host.out, "images"))
    checks.check("WebP image made (ImageMagick)", "webp" in images)
    for what, settings, refusal, decoded in CASES:
        for fmt, path in sorted(images.items()):
            client.request("SetSourceFilterSettings",
                           {"sourceName": TILE, "filterName": FILTER, "filterSettings": settings(path)})
            wait_until(lambda: decoded(path) in host.log() or refused(host, refusal, path) or not host.alive(), 60)
            checks.check("%s, %s of %d × %d: refused before decoding" % (what, fmt, SIDE, SIDE),
                         refused(host, refusal, path) and decoded(path) not in host.log())
            # Back to no picture, so that the next case starts from the same state.
            client.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": FILTER,
                                                       "filterSettings": {"clean_plate_path": "",
                                                                          "background08_kind": 0}})
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
