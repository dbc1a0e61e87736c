#!/usr/bin/env python3
"""End-to-end: the demo collection's camera-and-background scene in the real host.

  scene_background.py BUILD_DIR OUT_DIR XCLOSE

The second demo scene holds a camera in its camera-and-background group over
an image (opaque on its left part) and a video background, each with its own
grade-only filter, the group with an overall one. The host must load it as a
group, and once the scene is on the program output the keyed figure must show
over both backgrounds, with the room it was filmed in keyed away. Then the
first scene's camera gets a grade of its background and of the whole picture,
without masks: the host's log must gain no line of a uniform left unset.
"""
import subprocess
import sys

import obs_host
from obs_host import Checks, Host, wait_until

import demo_collection as demo

GROUP = "Orvane · 摄像头与背景"
CAMERA = "Orvane摄像头 2"
IMAGE = "Orvane · 背景"
VIDEO = "Orvane · 背景 2"
GRADE_KIND = "r417_grade08_only"


def fraction(path, rgb, fuzz):
    """Share of the screenshot's pixels near the colour."""
    colour = "#%02x%02x%02x" % tuple(rgb)
    result = subprocess.run(["convert", path, "-fuzz", fuzz, "-fill", "black", "+opaque", colour, "-fill", "white",
                             "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        return float(result.stdout.strip())
    except ValueError:
        return 0.0


def names(items):
    """Source names of scene items, bottom first."""
    return [i["sourceName"] for i in sorted(items, key=lambda i: i["sceneItemIndex"])]


def grade_filters(client, source):
    filters = client.request("GetSourceFilterList", {"sourceName": source})["filters"]
    return [f["filterName"] for f in filters if f["filterKind"] == GRADE_KIND]


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()

    scenes = [s["sceneName"] for s in client.request("GetSceneList")["scenes"]]
    checks.check("the camera-and-background scene is loaded (%s)" % scenes, demo.SCENE_BG in scenes)
    top = client.request("GetSceneItemList", {"sceneName": demo.SCENE_BG})["sceneItems"]
    groups = [i["sourceName"] for i in top if i.get("isGroup")]
    checks.check("the scene holds the group (%s)" % groups, groups == [GROUP])
    members = names(client.request("GetGroupSceneItemList", {"sceneName": GROUP})["sceneItems"])
    checks.check("the group holds the video, the image and the camera, bottom first (%s)" % members,
                 members == [VIDEO, IMAGE, CAMERA])
    for source in (IMAGE, VIDEO, GROUP):
        found = grade_filters(client, source)
        checks.check("%s has its grade filter (%s)" % (source, found), found == ["Orvane · 独立调色"])
    checks.check("the video background is muted",
                 client.request("GetInputMute", {"inputName": VIDEO})["inputMuted"])

    client.request("SetCurrentProgramScene", {"sceneName": demo.SCENE_BG})
    shot = {}

    def composed():
        shot["path"] = host.screenshot("scene_background.png")
        shot["image"] = fraction(shot["path"], demo.BG_IMAGE_RGB, "6%")
        shot["video"] = fraction(shot["path"], demo.BG_VIDEO_RGB, "6%")
        shot["figure"] = fraction(shot["path"], demo.SHIRT_RGB, "6%")
        shot["room"] = fraction(shot["path"], demo.WALL_RGB, "8%")
        return shot["image"] > 0.02 and shot["video"] > 0.01 and shot["figure"] > 0.003 and shot["room"] < 0.01

    # The preview shows the program scene: wait until its backgrounds are drawn.
    wait_until(lambda: composed() or not host.alive(), 30, step=0.5)
    checks.check("the image background shows (fraction %.3f)" % shot["image"], shot["image"] > 0.02)
    checks.check("the video background shows where the image is open (fraction %.3f)" % shot["video"],
                 shot["video"] > 0.01)
    checks.check("the keyed figure shows over them (shirt fraction %.4f)" % shot["figure"], shot["figure"] > 0.003)
    checks.check("the room behind the figure is keyed away (room fraction %.4f)" % shot["room"], shot["room"] < 0.01)

    # The demo camera's own background and whole picture graded, without masks:
    # frame after frame, the program logs no uniform left unset.
    client.request("SetCurrentProgramScene", {"sceneName": demo.SCENE})
    settings = client.request("GetInputSettings", {"inputName": "Orvane摄像头"})["inputSettings"]
    matting = dict(settings.get("matting_settings", {}))
    matting["background_grade08"] = {"grade08_exposure": -0.3}
    matting["overall_grade08"] = {"grade08_exposure": 0.2}
    client.request("SetInputSettings", {"inputName": "Orvane摄像头", "inputSettings": {"matting_settings": matting}})
    wait_until(lambda: not host.alive(), 3)
    unset = host.count("set to invalid size")
    checks.check("graded, nothing left unset (%d log lines)" % unset, host.alive() and unset == 0)
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
