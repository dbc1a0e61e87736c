#!/usr/bin/env python3
"""End-to-end: the demo camera's effect background chosen through the region
editor's effect background page in the real host, first in the filter's own
composition, then in the camera's camera-and-background group.

  effect_background.py BUILD_DIR OUT_DIR XCLOSE BACKGROUND_PROBE

An image and a video (one colour each) are made at run time. The camera
filter's "打开抠像与调色" button opens the matting settings window, whose region
editor has no camera: there the page writes the filter's background, and
the program shows the keyed figure over the image, then over the video. The
camera's "抠像与调色…" button shows the workspace's pages, whose editor knows
the camera: a second image added there moves the camera into its group (the
filter's video becomes the group's first background) and the sources list
shows the group; hiding the video shows the figure over the new image, and
replacing that image with a second video shows the figure over that video.
"""
import os
import re
import subprocess
import sys

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
TITLE = "抠像设置"
PROBE = "background probe"
GROUP = "Orvane · 摄像头与背景"
HEX = lambda rgb: "#%02x%02x%02x" % rgb

# One colour per background, far from the figure's and the room's.
IMAGE_A = (60, 200, 90)
VIDEO_B = (40, 110, 220)
IMAGE_C = (240, 160, 20)
VIDEO_D = (200, 60, 200)


def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    files = {}
    for name, rgb, video in (("filter_image.png", IMAGE_A, False), ("filter_video.mkv", VIDEO_B, True),
                             ("group_image.png", IMAGE_C, False), ("group_video.mkv", VIDEO_D, True)):
        path = os.path.join(folder, name)
        source = "color=c=0x%02x%02x%02x:s=640x360:r=30" % rgb
        args = ["-f", "lavfi", "-i", source] + (["-t", "2", "-c:v", "ffv1", "-pix_fmt", "bgr0"] if video
                                                else ["-frames:v", "1"])
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"] + args + [path],
                       check=True)
        files[name] = path
    return files


def make_probe(host, client):
    return obs_host.Probe(host, client, "r417_e2e_background_probe", PROBE, "background-probe")


def page_state(lines):
    state = {"page": any(l == "done, page 1" for l in lines), "rows": [], "status_line": []}
    for line in lines:
        m = re.match(r"kind (.*), file '(.*)', status '(.*)'$", line)
        if m:
            state.update(kind=m.group(1), file=m.group(2), status=m.group(3))
        m = re.match(r"list shown (\d), output box shown (\d) checked (\d), current (-?\d+), rows: (.*)$", line)
        if m:
            state.update(list=int(m.group(1)), output=int(m.group(2)), output_checked=int(m.group(3)),
                         current=int(m.group(4)), rows=[r for r in m.group(5).split(" | ") if r])
        if line.startswith("status line: "):
            state["status_line"].append(line[len("status line: "):])
        m = re.match(r"transport (\d) (.*)$", line)
        if m:
            state.update(transport=int(m.group(1)), pause_text=m.group(2))
        if line.startswith("clicked ") or line.startswith("nothing to click"):
            state.setdefault("clicked", []).append(line)
        if line.startswith("file dialog "):
            state.setdefault("dialog", []).append(line)
    return state


def shares(path, colours):
    out = []
    for colour, fuzz in colours:
        result = subprocess.run(["convert", path, "-fuzz", fuzz, "-fill", "black", "+opaque", colour, "-fill",
                                 "white", "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            out.append(float(result.stdout.strip()))
        except ValueError:
            out.append(0.0)
    return out


def program_over(host, client, name, background):
    """Shots of the program scene until the figure shows over the background
    and the room is keyed away; (background, shirt, room) shares of the last."""
    demo = obs_host.demo_collection
    seen = {"shares": (0.0, 0.0, 1.0)}

    def look():
        path = os.path.join(host.out, name)
        obs_host.save_shot(client, demo.SCENE, path, (640, 360))
        seen["shares"] = shares(path, [(HEX(background), "6%"), (HEX(demo.SHIRT_RGB), "6%"),
                                       (HEX(demo.WALL_RGB), "8%")])
        bg, shirt, room = seen["shares"]
        return (bg > 0.3 and shirt > 0.003 and room < 0.01) or not host.alive()

    wait_until(look, 30, step=0.5)
    return seen["shares"]


def check_over(checks, host, client, name, background, what):
    bg, shirt, room = program_over(host, client, name, background)
    checks.check("%s: the background fills the picture (share %.3f)" % (what, bg), bg > 0.3)
    checks.check("%s: the keyed figure shows over it (shirt share %.4f)" % (what, shirt), shirt > 0.003)
    checks.check("%s: the room is keyed away (share %.4f)" % (what, room), room < 0.01)


def scene_groups(client):
    """Names of the groups in the demo scene's sources list."""
    items = client.request("GetSceneItemList", {"sceneName": obs_host.demo_collection.SCENE})["sceneItems"]
    return [i["sourceName"] for i in items if i.get("isGroup")]


def group_members(client):
    """Source names in the demo scene's group, bottom first; None without one."""
    groups = scene_groups(client)
    if len(groups) != 1:
        return None
    items = client.request("GetGroupSceneItemList", {"sceneName": groups[0]})["sceneItems"]
    return [i["sourceName"] for i in sorted(items, key=lambda i: i["sceneItemIndex"])]


def main():
    build, out, xclose, probe_module = sys.argv[1:5]
    demo = obs_host.demo_collection
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    client = host.start()
    media = make_media(os.path.join(host.out, "media"))
    probe = make_probe(host, client)

    # ---- Filter mode: the matting settings window's editor has no camera.
    pressed = probe.act(camera=CAMERA, press="settings08_open")
    checks.check("the camera filter's 打开抠像与调色 pressed (%s)" % pressed[:1],
                 any(": pressed" in line for line in pressed))
    shown = wait_until(lambda: '"%s"' % TITLE in host.windows() or not host.alive(), 30) and host.alive()
    checks.check("the window %s opens" % TITLE, shown)
    state = {}
    wait_until(lambda: (state.update(page_state(probe.act(where="dialog"))) or state["page"]) or not host.alive(), 20)
    checks.check("its effect background page is found", state.get("page", False))
    checks.check("filter mode: no list, the output box shows (%s)" % state,
                 state.get("list") == 0 and state.get("output") == 1)

    for kind, name, colour, what in ((2, "filter_image.png", IMAGE_A, "filter mode, image"),
                                     (3, "filter_video.mkv", VIDEO_B, "filter mode, video")):
        state = page_state(probe.act(where="dialog", kind=kind, button="add", file=media[name]))
        checks.check("%s: the file dialog was confirmed (%s)" % (what, state.get("dialog")),
                     any("still open 0" in l for l in state.get("dialog", [])))
        checks.check("%s: the page shows the file (%s)" % (what, state.get("file")), state.get("file") == name)
        checks.check("%s: still filter mode (list %s)" % (what, state.get("list")), state.get("list") == 0)
        check_over(checks, host, client, "effect_background_%s.png" % what.replace(", ", "_").replace(" ", "_"),
                   colour, what)
    # The filter's video pauses and plays again from the page.
    state = page_state(probe.act(where="dialog", button="pause"))
    checks.check("filter mode: 暂停 pauses the video (%s)" % state.get("pause_text"),
                 state.get("transport") == 1 and state.get("pause_text") == "播放")
    state = page_state(probe.act(where="dialog", button="pause"))
    checks.check("filter mode: 播放 plays it again (%s)" % state.get("pause_text"), state.get("pause_text") == "暂停")
    checks.check("filter mode leaves the scene without a group", group_members(client) is None)
    state = page_state(probe.act(where="dialog", click="添加背景",
                                 grab=os.path.join(host.out, "effect_background_filter_page.png")))
    checks.check("the window's 添加背景 section clicked", any("clicked item" in l for l in state.get("clicked", [])))
    wait_until(lambda: not host.alive(), 1.5)  # the section list scrolls the column smoothly
    host.screenshot("effect_background_filter_window.png")
    closed = host.close_window(TITLE)
    checks.check("the window closed", closed and wait_until(lambda: '"%s"' % TITLE not in host.windows(), 30))

    # ---- Group mode: the workspace's editor knows the camera.
    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "matting"},
                           check=False)
    checks.check("camera's 抠像与调色… pressed", ok)
    state = {}
    wait_until(lambda: (state.update(page_state(probe.act(where="dock"))) or state["page"]) or not host.alive(), 30)
    checks.check("the workspace's effect background page is found", state.get("page", False))

    state = page_state(probe.act(where="dock", kind=2, button="add", file=media["group_image.png"]))
    members = group_members(client)
    checks.check("adding an image moved the camera into its group (%s)" % members,
                 members is not None and members[-1] == CAMERA and len(members) == 3)
    top = scene_groups(client)
    checks.check("the scene's sources list holds the camera's group (%s)" % top,
                 len(top) == 1 and top[0].startswith(GROUP))
    checks.check("group mode: the list shows both backgrounds, the new image current (%s)" % state.get("rows"),
                 state.get("list") == 1 and state.get("output") == 0 and len(state.get("rows", [])) == 2
                 and state["rows"][state.get("current", -1)].startswith("图片"))
    # The filter's video became the group's first background and stays on top of the new image.
    check_over(checks, host, client, "effect_background_group_migrated_video.png", VIDEO_B, "group mode, migrated video")
    state = page_state(probe.act(where="dock", click="添加背景",
                                 grab=os.path.join(host.out, "effect_background_group_page.png")))
    checks.check("the workspace's 添加背景 tab clicked", any("clicked tab" in l for l in state.get("clicked", [])))
    wait_until(lambda: not host.alive(), 1.5)
    host.screenshot("effect_background_sources_list.png")

    video_row = next((i for i, r in enumerate(state.get("rows", [])) if r.startswith("视频")), -1)
    state = page_state(probe.act(where="dock", row=video_row, check=False))
    checks.check("the video's row unticked (%s)" % state.get("rows"),
                 video_row >= 0 and state.get("rows", [""] * 2)[video_row].endswith("[ ]"))
    check_over(checks, host, client, "effect_background_group_image.png", IMAGE_C, "group mode, image")

    image_row = 1 - video_row if video_row >= 0 else 0
    state = page_state(probe.act(where="dock", select=image_row, kind=3, button="replace",
                                 file=media["group_video.mkv"]))
    checks.check("the image replaced by a video (%s)" % state.get("rows"),
                 any(r.startswith("视频") and "替换" in r and r.endswith("[x]") for r in state.get("rows", [])))
    check_over(checks, host, client, "effect_background_group_video.png", VIDEO_D, "group mode, video")
    members = group_members(client)
    checks.check("the group holds the replacement, the migrated video and the camera (%s)" % members,
                 members is not None and len(members) == 3 and members[-1] == CAMERA)
    probe.act(where="dock", grab=os.path.join(host.out, "effect_background_group_page_video.png"))
    host.screenshot("effect_background_group_screen.png")

    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
