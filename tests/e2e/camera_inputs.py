#!/usr/bin/env python3
"""End-to-end: the composite camera's input changing under the matting filter
in the real host, with the camera's grade editor window open.

  camera_inputs.py BUILD_DIR OUT_DIR XCLOSE

The camera's test video is pointed, through obs-websocket, at clips of other
sizes and frame rates, at one whose size changes mid-stream, at a file that is
deleted while it plays, at garbage and at a FIFO. The camera must take each
clip's size with the clip's own picture over the whole frame (no stale or torn
frame), and a file it cannot play must be named in the log. Switching to
camera mode and back must keep the video's settings and leave the window open;
hiding, deactivating and overlay-false settings must bring the same picture
back. Renamed and then removed with the window open, the camera must end with
its window, and the host must close cleanly.
"""
import base64
import io
import os
import random
import subprocess
import sys
import time

from PIL import Image

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
RENAMED = "Orvane摄像头 改名"
WINDOW = '"Orvane摄像头 · 调色"'
SCENE = obs_host.demo_collection.SCENE
OTHER_SCENE = obs_host.demo_collection.SCENE_BG
# name: ((width, height, fps, seconds, rgb), ...) played one after the other.
CLIPS = {
    "small.ts": ((320, 240, 15, 3, (192, 48, 128)),),
    "large.ts": ((1280, 720, 60, 3, (32, 160, 192)),),
    "grows.ts": ((320, 180, 30, 1.5, (48, 96, 208)), (800, 450, 30, 3, (208, 160, 32))),
}
DEMO_SIZE = (obs_host.demo_collection.WIDTH, obs_host.demo_collection.HEIGHT)
TOLERANCE = 30  # the clips are lossy and limited-range


def make_clip(folder, name, parts):
    """A clip of solid colours; parts of different sizes joined without
    re-encoding, so the stream changes size where the next part begins."""
    pieces = []
    for i, (w, h, fps, seconds, rgb) in enumerate(parts):
        piece = os.path.join(folder, "%s.%d.ts" % (name, i))
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=0x%02x%02x%02x:s=%dx%d:r=%d:d=%s" % (rgb + (w, h, fps, seconds)),
                        "-c:v", "mpeg4", "-q:v", "2", piece], check=True)
        pieces.append(piece)
    path = os.path.join(folder, name)
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i",
                    "concat:" + "|".join(pieces), "-c", "copy", path], check=True)
    return path


def picture(client, name=CAMERA):
    """(size, colours at nine points) of the source as obs-websocket renders
    it, or None when it has no picture."""
    ok, data = client.request("GetSourceScreenshot", {"sourceName": name, "imageFormat": "png"}, check=False)
    if not ok:
        return None
    image = Image.open(io.BytesIO(base64.b64decode(data["imageData"].split(",", 1)[1]))).convert("RGB")
    w, h = image.size
    return image.size, [image.getpixel((int(w * fx), int(h * fy))) for fx in (0.1, 0.5, 0.9)
                        for fy in (0.1, 0.5, 0.9)]


def size(client, name=CAMERA):
    shot = picture(client, name)
    return shot[0] if shot else None


def near(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def shows(client, size, rgb, name=CAMERA):
    """True when the whole picture is that size and colour."""
    shot = picture(client, name)
    return shot is not None and shot[0] == size and all(near(p, rgb) for p in shot[1])


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    media = os.path.join(out, "clips")
    os.makedirs(media)
    clips = {name: make_clip(media, name, parts) for name, parts in CLIPS.items()}

    def put(settings, overlay=True):
        client.request("SetInputSettings", {"inputName": CAMERA, "inputSettings": settings, "overlay": overlay})

    def window_open():
        return WINDOW in host.windows()

    original = client.request("GetInputSettings", {"inputName": CAMERA})["inputSettings"]
    checks.check("the demo clip plays", wait_until(lambda: size(client) == DEMO_SIZE, 20))
    client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"})
    checks.check("the camera's grade window opens", wait_until(window_open, 30))

    for name in ("small.ts", "large.ts"):
        w, h, fps, _, rgb = CLIPS[name][0]
        put({"video_file": clips[name]})
        checks.check("%s (%dx%d at %d fps): the camera shows it, whole" % (name, w, h, fps),
                     wait_until(lambda: shows(client, (w, h), rgb), 15))
    first, second = CLIPS["grows.ts"]
    put({"video_file": clips["grows.ts"]})
    checks.check("a clip growing mid-stream: its first size, whole",
                 wait_until(lambda: shows(client, first[:2], first[4]), 15))
    checks.check("then its second size, whole", wait_until(lambda: shows(client, second[:2], second[4]), 15))

    vanishing = os.path.join(media, "vanishing.ts")
    os.link(clips["small.ts"], vanishing)
    put({"video_file": vanishing})
    wait_until(lambda: shows(client, (320, 240), CLIPS["small.ts"][0][4]), 15)
    os.unlink(vanishing)
    put({"video_loop": False})  # the media source opens its file again
    checks.check("a deleted file is named in the log",
                 wait_until(lambda: host.has("Failed to open media: '%s'" % vanishing), 15))
    put({"video_loop": True})
    garbage = os.path.join(media, "garbage.mp4")
    with open(garbage, "wb") as f:
        # Fixed bytes: some random draws probe as a raw stream the decoder then
        # only fails to read, and the open is not reported.
        f.write(random.Random(417).randbytes(200000))
    put({"video_file": garbage})
    checks.check("a garbage file is named in the log",
                 wait_until(lambda: host.has("Failed to open media: '%s'" % garbage), 15))
    fifo = os.path.join(media, "fifo.mp4")
    os.mkfifo(fifo)
    put({"video_file": fifo})
    checks.check("a FIFO is refused with a message", wait_until(
        lambda: host.has("camera video file not opened (not a regular file): " + fifo), 15))
    put({"video_file": original["video_file"]})
    checks.check("back on the demo clip", wait_until(lambda: size(client) == DEMO_SIZE, 15))

    captures = host.count("(v4l2_input) created")
    put({"input_mode": 0})
    checks.check("camera mode starts the camera capture",
                 wait_until(lambda: host.count("(v4l2_input) created") > captures, 15))
    kept = client.request("GetInputSettings", {"inputName": CAMERA})["inputSettings"]
    checks.check("camera mode keeps the video's settings",
                 kept.get("video_file") == original["video_file"] and
                 kept.get("video_settings", {}).get("local_file") == original["video_file"])
    put({"input_mode": 1})
    checks.check("video mode again plays the demo clip",
                 wait_until(lambda: size(client) == DEMO_SIZE, 15))
    time.sleep(1)
    checks.check("the grade window stays open through both switches", window_open())

    put(original, overlay=False)
    back = client.request("GetInputSettings", {"inputName": CAMERA})["inputSettings"]
    checks.check("settings given whole without overlay read back unchanged", back == original)

    items = client.request("GetSceneItemList", {"sceneName": SCENE})["sceneItems"]
    item = next(i["sceneItemId"] for i in items if i["sourceName"] == CAMERA)
    client.request("SetSceneItemEnabled", {"sceneName": SCENE, "sceneItemId": item, "sceneItemEnabled": False})
    wait_until(lambda: picture(client) is None, 5)
    client.request("SetSceneItemEnabled", {"sceneName": SCENE, "sceneItemId": item, "sceneItemEnabled": True})
    checks.check("hidden and shown: the demo picture again",
                 wait_until(lambda: size(client) == DEMO_SIZE, 15))
    client.request("SetCurrentProgramScene", {"sceneName": OTHER_SCENE})
    wait_until(lambda: picture(client) is None, 5)
    client.request("SetCurrentProgramScene", {"sceneName": SCENE})
    checks.check("deactivated and activated: the demo picture again",
                 wait_until(lambda: size(client) == DEMO_SIZE, 15))
    host.screenshot("camera_inputs.png")

    client.request("SetInputName", {"inputName": CAMERA, "newInputName": RENAMED})
    checks.check("renamed with its window open", wait_until(lambda: picture(client, RENAMED) is not None, 10))
    client.request("RemoveInput", {"inputName": RENAMED})
    checks.check("removed, the camera ends", wait_until(lambda: host.has("source '%s' destroyed" % RENAMED), 15))
    checks.check("and its grade window with it", wait_until(lambda: not window_open(), 15))
    checks.check("the host keeps answering", host.alive() and client.request("GetVersion", check=False)[0])

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
