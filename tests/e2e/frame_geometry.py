#!/usr/bin/env python3
"""End-to-end: the camera's matting filter on clips of unusual sizes and pixel
formats in the real host.

  frame_geometry.py BUILD_DIR OUT_DIR XCLOSE

Each clip is a key-green screen with a red box (the person) at fixed
fractions of the frame, in one size and pixel format (portrait, odd, tiny,
very wide, large; I420, NV12, YUY2, UYVY, I422, RGBA, BGRA, I444, full and
partial range, 601 and 709, and the deep-colour I010, I210 and I412, which the
host hands on as float textures of linear light). The camera keys it over a
solid colour and over an image, with safety regions at each clip's size: the box
must stay where the clip has it and the screen must give way to the
background, the whole frame. A clip whose size changes mid-stream must be
keyed at either size. A clean plate of a striped screen keys a clip of the
plate's odd size; a clip of another size falls back to the key colour with the
sizes named in the log, and the plate is used again once the size is back.
The log must show no GL error and no invalid size.
"""
import base64
import copy
import io
import os
import subprocess
import sys

import numpy
from PIL import Image

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
SCREEN = (0x59, 0xAF, 0x67)  # the default key colour
PERSON = (205, 72, 52)
BACKGROUND = (106, 44, 145)
IMAGE_BG = (230, 190, 60)
BOX = (0.30, 0.25, 0.55, 0.80)  # the person's box in fractions of the frame
TOLERANCE = 40


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"] + list(args), check=True)


def has_box(w, h):
    return w >= 40 and h >= 40


def box(w, h):
    """The person's box in pixels: x0, y0, x1, y1 (end exclusive), or None."""
    return (int(BOX[0] * w), int(BOX[1] * h), int(BOX[2] * w), int(BOX[3] * h)) if has_box(w, h) else None


def box_graph(w, h, screen="'%d'", person=True):
    """A lavfi graph of the screen with the person's box; screen: a geq
    expression template of one channel's screen value."""
    b = box(w, h) if person else None
    inside = "between(X,%d,%d)*between(Y,%d,%d)" % (b[0], b[2] - 1, b[1], b[3] - 1) if b else "0"
    chans = ":".join("%s='if(%s,%d,%s)'" % (c, inside, PERSON[i], screen.strip("'") % SCREEN[i])
                     for i, c in enumerate("rgb"))
    return "color=c=black:s=%dx%d:r=10,format=rgb24,geq=%s" % (w, h, chans)


def make_clip(folder, name, w, h, pix_fmt, codec="rawvideo", extra=(), seconds=1, graph=None):
    path = os.path.join(folder, name)
    ffmpeg("-f", "lavfi", "-i", graph or box_graph(w, h), "-t", str(seconds), "-c:v", codec, "-pix_fmt", pix_fmt,
           *extra, path)
    return path


def picture(client):
    ok, data = client.request("GetSourceScreenshot", {"sourceName": CAMERA, "imageFormat": "png"}, check=False)
    if not ok:
        return None
    return Image.open(io.BytesIO(base64.b64decode(data["imageData"].split(",", 1)[1]))).convert("RGB")


def keyed(client, size, background, person=True, regions=()):
    """None when the camera shows the clip of that size keyed over
    background (every pixel but those within 2 px of the box's edge); else
    what differs."""
    image = picture(client)
    if image is None:
        return "no picture"
    if image.size != size:
        return "size %s" % (image.size,)
    w, h = size
    got = numpy.asarray(image, dtype=numpy.int32)
    want = numpy.empty_like(got)
    want[:, :] = background
    care = numpy.ones((h, w), dtype=bool)
    b = box(w, h) if person else None
    if b:
        x0, y0, x1, y1 = b
        want[y0:y1, x0:x1] = PERSON
        care[max(0, y0 - 2):y1 + 2, max(0, x0 - 2):x1 + 2] = False
        care[y0 + 2:y1 - 2, x0 + 2:x1 - 2] = True
    for region in regions:
        region.paint(want, care)
    wrong = (numpy.abs(got - want).max(axis=2) > TOLERANCE) & care
    if wrong.any():
        y, x = numpy.argwhere(wrong)[0]
        return "%d pixels wrong, first (%d, %d) is %s, not %s" % (wrong.sum(), x, y, tuple(got[y, x]),
                                                                   tuple(want[y, x]))
    return None


class Region:
    """A safety region in frame fractions: a rectangle or an ellipse that
    shows `colour` inside; pixels within 2 px of its edge are not judged."""

    def __init__(self, purpose, shape, x0, y0, x1, y1, colour):
        self.purpose, self.shape, self.rect, self.colour = purpose, shape, (x0, y0, x1, y1), colour

    def settings(self, index):
        x0, y0, x1, y1 = self.rect
        prefix = "region08_mask%d_" % index
        return {prefix + "type": self.purpose, prefix + "shape": self.shape, prefix + "x0": x0, prefix + "y0": y0,
                prefix + "x1": x1, prefix + "y1": y1, prefix + "feather": 0.0, prefix + "strength": 1.0,
                prefix + "enabled": True}

    def paint(self, want, care):
        h, w = care.shape
        x0, y0, x1, y1 = self.rect
        u = (numpy.arange(w) + 0.5)[None, :]
        v = (numpy.arange(h) + 0.5)[:, None]
        if self.shape == 0:  # signed distance in pixels, negative inside
            d = numpy.maximum(numpy.maximum(x0 * w - u, u - x1 * w), numpy.maximum(y0 * h - v, v - y1 * h))
        else:
            cx, cy, rx, ry = (x0 + x1) / 2 * w, (y0 + y1) / 2 * h, (x1 - x0) / 2 * w, (y1 - y0) / 2 * h
            d = (numpy.hypot((u - cx) / rx, (v - cy) / ry) - 1.0) * min(rx, ry)
        want[d < 0] = self.colour
        care &= numpy.abs(d) > 2.5


def expect(checks, client, name, size, background, timeout=30, person=True, regions=()):
    why = [None]

    def ok():
        why[0] = keyed(client, size, background, person, regions)
        return why[0] is None
    if not checks.check(name, wait_until(ok, timeout, step=0.3)):
        print("     last: %s" % why[0], flush=True)


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    media = os.path.join(out, "clips")
    os.makedirs(media)

    # name: (width, height, pix_fmt, codec, extra ffmpeg options)
    clips = [
        ("portrait_i420.mkv", 720, 1280, "yuv420p", "libx264", ("-crf", "10")),
        ("odd_i444.nut", 641, 361, "yuv444p", "rawvideo", ()),
        ("odd_rgba.nut", 641, 361, "rgba", "rawvideo", ()),
        ("odd_bgra.nut", 641, 361, "bgra", "rawvideo", ()),
        ("nv12.nut", 642, 362, "nv12", "rawvideo", ()),
        ("yuy2.nut", 642, 362, "yuyv422", "rawvideo", ()),
        ("i420_709_full.nut", 640, 360, "yuv420p", "rawvideo",
         ("-color_range", "pc", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709")),
        ("i420_601_partial.nut", 640, 360, "yuv420p", "rawvideo",
         ("-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
          "-color_trc", "smpte170m")),
        ("i010.nut", 640, 360, "yuv420p10le", "rawvideo", ("-colorspace", "bt709")),
        ("i210.nut", 640, 360, "yuv422p10le", "rawvideo", ()),
        ("i422.nut", 642, 362, "yuv422p", "rawvideo", ()),
        ("uyvy.nut", 642, 362, "uyvy422", "rawvideo", ()),
        ("i444_12.nut", 641, 361, "yuv444p12le", "rawvideo", ()),
        ("wide.mkv", 4096, 256, "yuv420p", "libx264", ("-crf", "10")),
        ("tiny_1x1.nut", 1, 1, "rgba", "rawvideo", ()),
        ("tiny_2x2.nut", 2, 2, "yuv420p", "rawvideo", ()),
        ("tiny_3x5.nut", 3, 5, "yuv444p", "rawvideo", ()),
        ("large.mkv", 3840, 2160, "yuv420p", "libx264", ("-crf", "10")),
    ]
    made = {name: (make_clip(media, name, w, h, fmt, codec, extra), (w, h)) for name, w, h, fmt, codec, extra in clips}

    original = client.request("GetInputSettings", {"inputName": CAMERA})["inputSettings"]
    matting = copy.deepcopy(original["matting_settings"])
    matting.update(background_mode=2, clean_plate_path="")

    def put_matting(**values):
        m = copy.deepcopy(matting)
        m.update(values)
        client.request("SetInputSettings", {"inputName": CAMERA, "inputSettings": {"matting_settings": m}})

    put_matting()

    def play(path):
        client.request("SetInputSettings", {"inputName": CAMERA, "inputSettings": {"video_file": path}})

    for name, w, h, *_ in clips:
        play(made[name][0])
        expect(checks, client, "%s (%dx%d): keyed over the colour, the person in place" % (name, w, h), (w, h),
               BACKGROUND)

    # A camera switching its resolution: portrait, then landscape, in one stream.
    parts = []
    for i, (w, h) in enumerate(((360, 640), (800, 450))):
        parts.append(make_clip(media, "switch.%d.ts" % i, w, h, "yuv420p", "mpeg4", ("-q:v", "2"), seconds=2))
    switching = os.path.join(media, "switch.ts")
    ffmpeg("-i", "concat:" + "|".join(parts), "-c", "copy", switching)
    play(switching)
    expect(checks, client, "a stream switching size: its first size keyed", (360, 640), BACKGROUND)
    expect(checks, client, "then its second size keyed", (800, 450), BACKGROUND)

    # A plate of a striped screen at an odd size, in Auto mode.
    stripes = "'if(lt(mod(X,16),8),%d,128)'"
    plate = os.path.join(media, "plate.png")
    ffmpeg("-f", "lavfi", "-i", box_graph(641, 361, stripes, person=False), "-frames:v", "1", plate)
    striped = make_clip(media, "striped.nut", 641, 361, "bgra", graph=box_graph(641, 361, stripes))
    play(striped)
    put_matting(background_mode=0, clean_plate_path=plate)
    checks.check("the plate of the frame's odd size is ready",
                 wait_until(lambda: host.has("[r417-plate] custom ready path=%s size=641x361" % plate), 15))
    expect(checks, client, "a striped screen keyed against its plate, the person in place", (641, 361),
           BACKGROUND)
    play(made["nv12.nut"][0])
    checks.check("another size: the key colour, with both sizes named", wait_until(lambda: host.has(
        "auto uses key color: no successfully loaded custom clean plate exactly matches input=642x362 status=5"), 15))
    expect(checks, client, "the green screen of the other size keyed by its colour", (642, 362), BACKGROUND)
    play(striped)
    expect(checks, client, "the plate's size again: keyed against the plate", (641, 361), BACKGROUND)
    put_matting()

    # Safety regions: a deleted strip over the person's left part (a rectangle)
    # and an ellipse kept as the camera shows it, on the screen to the right.
    regions = (Region(5, 0, 0.30, 0.0, 0.425, 1.0, BACKGROUND), Region(4, 1, 0.65, 0.30, 0.90, 0.70, SCREEN))
    for name in ("portrait_i420.mkv", "odd_rgba.nut", "wide.mkv"):
        path, (w, h) = made[name]
        values = {"region08_enabled": True, "region08_width": w, "region08_height": h}
        for i, region in enumerate(regions):
            values.update(region.settings(i))
        play(path)
        put_matting(**values)
        expect(checks, client, "%s: the safety regions where they were drawn" % name, (w, h), BACKGROUND,
               regions=regions)
    # The camera merges its matting settings into the filter's.
    matting["region08_enabled"] = False
    put_matting()

    image_bg = os.path.join(media, "background.png")
    Image.new("RGB", (300, 200), IMAGE_BG).save(image_bg)
    put_matting(background08_kind=2, background08_file=image_bg, background08_fit=1)
    for name in ("wide.mkv", "tiny_3x5.nut"):
        path, (w, h) = made[name]
        play(path)
        expect(checks, client, "%s: keyed over an image" % name, (w, h), IMAGE_BG)

    for bad in ("invalid size", "GL error", "gl_error", "Failed to create", "device_texture_create"):
        checks.check("no '%s' in the log" % bad, not host.has(bad))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
