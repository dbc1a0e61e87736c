#!/usr/bin/env python3
"""Writes the demo scene collection "Orvane Demo" into an OBS Studio config folder.

  demo_collection.py CONFIG_DIR [--fresh-home] [--language zh-CN]

CONFIG_DIR is the host's config folder (usually ~/.config/obs-studio). The
collection is written as basic/scenes/Orvane_Demo.json; other collections are
left alone. A global.ini is written only with --fresh-home (a throwaway home
for tests) or when none exists yet, so a user's own settings stay untouched.

The demo needs no camera: the Orvane camera plays, in its test-video mode, a
clip of a person-like figure walking in front of a room, made here with ffmpeg
into CONFIG_DIR/orvane-demo/ together with a clean plate of the empty room
(taken from the clip itself). The camera's matting settings key the figure
against that plate and put a solid colour behind it.

The second scene holds a second camera in its camera-and-background group: an
image (opaque on the left, open on the right) over a video background, each
with its own grade filter, and the group with an overall one, as the module
arranges them when a camera's background moves into the scene.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import uuid

COLLECTION = "Orvane Demo"
SCENE = "演示"
MEDIA_DIR = "orvane-demo"
MEDIA_VERSION = 2
WIDTH, HEIGHT, FPS, SECONDS = 640, 360, 30, 10
TILE = (224, 126)

CLIP = "demo_person.mkv"
PLATE = "clean_plate.png"
ROOM = "room.png"
FIGURE = "figure.png"
BG_IMAGE = "background.png"
BG_CLIP = "background.mkv"
STAMP = "media.json"
SCENE_BG = "演示 · 场景背景"
BG_IMAGE_OPEN_X = 400                # the image is transparent from here to the right

# Colours, also looked for by the end-to-end test (tests/e2e/smoke.sh).
WALL_RGB = (104, 124, 140)         # the room's wall at mid height
SHIRT_RGB = (205, 72, 52)          # the figure's shirt
NEW_BACKGROUND_RGB = (106, 44, 145)  # what replaces the room
BG_IMAGE_RGB = (230, 190, 60)        # the second scene's image background
BG_VIDEO_RGB = (40, 150, 160)        # the second scene's video background


def abgr(rgb):
    r, g, b = rgb
    return 0xFF000000 | b << 16 | g << 8 | r


# ---- Demo media ---------------------------------------------------------------

def rect(x0, y0, x1, y1):
    return "between(X,%d,%d)*between(Y,%d,%d)" % (x0, x1, y0, y1)


def disc(cx, cy, r):
    return "lte(hypot(X-%d,Y-%d),%d)" % (cx, cy, r)


def pick(regions, channel, otherwise):
    """A geq expression: the channel of the first region a pixel is in."""
    expr = str(otherwise)
    for region, rgb in reversed(regions):
        expr = "if(gt(%s,0),%d,%s)" % (region, rgb[channel], expr)
    return expr


def room_graph():
    wall = [int(c) for c in WALL_RGB]
    regions = [
        # window: frame, then glass
        (rect(430, 46, 590, 196) + "*not(" + rect(437, 53, 583, 189) + ")", (232, 232, 226)),
        (rect(437, 53, 583, 189), (172, 206, 232)),
        # picture frame on the wall
        (rect(290, 62, 380, 132) + "*not(" + rect(296, 68, 374, 126) + ")", (70, 56, 44)),
        (rect(296, 68, 374, 126), (214, 192, 150)),
        # shelf with books and a plant
        (rect(60, 150, 250, 158), (92, 64, 46)),
        (rect(70, 110, 88, 149), (176, 64, 62)),
        (rect(90, 116, 106, 149), (62, 118, 168)),
        (rect(108, 122, 134, 149), (198, 168, 72)),
        (disc(216, 110, 17), (72, 138, 82)),
        (rect(202, 124, 230, 149), (150, 92, 62)),
        # skirting board and wooden floor
        (rect(0, 284, WIDTH - 1, 291), (204, 202, 196)),
        ("gte(Y,292)*mod(floor(X/80),2)", (134, 100, 72)),
        ("gte(Y,292)", (122, 90, 64)),
    ]
    # The wall brightens a little towards the top.
    shade = "(180-Y)*0.05"
    chans = []
    for i, name in enumerate("rgb"):
        chans.append("%s='%s'" % (name, pick(regions, i, "%d+%s" % (wall[i], shade))))
    return "color=c=black:s=%dx%d,format=rgb24,geq=%s" % (WIDTH, HEIGHT, ":".join(chans))


def figure_graph():
    skin, hair, shirt = (226, 176, 142), (58, 40, 30), SHIRT_RGB
    jeans, shoes = (44, 62, 110), (30, 28, 28)
    regions = [
        (disc(70, 44, 32) + "*lt(Y,36)", hair),
        (disc(70, 48, 30) + "+" + rect(61, 74, 79, 92) + "+" + disc(17, 196, 10) + "+" + disc(123, 196, 10), skin),
        ("lte(hypot((X-70)/46,(Y-122)/36),1)+" + rect(24, 122, 116, 205) + "+" + rect(8, 104, 26, 188) + "+"
         + rect(114, 104, 132, 188) + "+" + disc(24, 108, 15) + "+" + disc(116, 108, 15), shirt),
        ("(" + rect(34, 288, 66, 299) + "+" + rect(74, 288, 106, 299) + ")", shoes),
        ("(" + rect(34, 205, 66, 287) + "+" + rect(74, 205, 106, 287) + ")", jeans),
    ]
    inside = "+".join("(%s)" % r for r, _ in regions)
    chans = ["%s='%s'" % (name, pick(regions, i, 0)) for i, name in enumerate("rgb")]
    chans.append("a='255*gt(%s,0)'" % inside)
    return "color=c=black:s=140x300,format=rgba,geq=%s" % ":".join(chans)


# The figure is out of sight for the first half second (the plate is taken
# there), walks in from the left and then sways across the room.
FIGURE_X = ("if(lt(t,0.5),-400,if(lt(t,2),-150+(t-0.5)*113,20+230*(1-cos(2*PI*(t-2)/8))))")
FIGURE_Y = "52+5*abs(sin(t*5))"


def ffmpeg(args):
    tool = shutil.which("ffmpeg")
    if not tool:
        sys.exit("demo_collection: ffmpeg is needed to make the demo clip (apt-get install ffmpeg)")
    result = subprocess.run([tool, "-hide_banner", "-nostdin", "-loglevel", "error", "-y"] + args,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit("demo_collection: ffmpeg failed: %s" % result.stdout.strip())


def make_media(folder):
    """Makes the clip, the clean plate and the plate folder unless they are current."""
    stamp = os.path.join(folder, STAMP)
    wanted = {"version": MEDIA_VERSION, "files": [CLIP, PLATE, BG_IMAGE, BG_CLIP]}
    try:
        with open(stamp, encoding="utf-8") as f:
            if json.load(f) == wanted and all(os.path.isfile(os.path.join(folder, n)) for n in wanted["files"]):
                return
    except (OSError, ValueError):
        pass
    os.makedirs(os.path.join(folder, "plates"), exist_ok=True)
    room, figure = os.path.join(folder, ROOM), os.path.join(folder, FIGURE)
    ffmpeg(["-f", "lavfi", "-i", room_graph(), "-frames:v", "1", room])
    ffmpeg(["-f", "lavfi", "-i", figure_graph(), "-frames:v", "1", figure])
    # Lossless RGB (FFV1), so the plate and the clip's empty room are the same pixels.
    ffmpeg(["-loop", "1", "-framerate", str(FPS), "-i", room, "-loop", "1", "-framerate", str(FPS), "-i", figure,
            "-filter_complex", "[0][1]overlay=x='%s':y='%s':eval=frame,format=bgr0" % (FIGURE_X, FIGURE_Y),
            "-t", str(SECONDS), "-r", str(FPS), "-c:v", "ffv1", "-pix_fmt", "bgr0", os.path.join(folder, CLIP)])
    # The clean plate: a frame of the clip before the figure walks in.
    ffmpeg(["-ss", "0.2", "-i", os.path.join(folder, CLIP), "-frames:v", "1", "-pix_fmt", "rgb24",
            os.path.join(folder, PLATE)])
    # The second scene's backgrounds: an image open on its right part, a video below it.
    r, g, b = BG_IMAGE_RGB
    ffmpeg(["-f", "lavfi", "-i", "color=c=black:s=%dx%d,format=rgba,geq=r=%d:g=%d:b=%d:a='255*lt(X,%d)'"
            % (WIDTH, HEIGHT, r, g, b, BG_IMAGE_OPEN_X), "-frames:v", "1", os.path.join(folder, BG_IMAGE)])
    ffmpeg(["-f", "lavfi", "-i", "color=c=0x%02x%02x%02x:s=%dx%d:r=%d" % (BG_VIDEO_RGB + (WIDTH, HEIGHT, FPS)),
            "-t", "2", "-c:v", "ffv1", "-pix_fmt", "bgr0", os.path.join(folder, BG_CLIP)])
    for name in (room, figure):
        os.remove(name)
    with open(stamp, "w", encoding="utf-8") as f:
        json.dump(wanted, f)


# ---- Collection ----------------------------------------------------------------

def source(id_, name, settings=None, filters=None):
    return {
        "id": id_, "versioned_id": id_, "name": name, "enabled": True,
        "settings": settings or {}, "filters": filters or [],
    }


def flt(id_, name, settings=None):
    return {"id": id_, "versioned_id": id_, "name": name, "enabled": True, "settings": settings or {}}


def camera_settings(media, scene_linked=False):
    plates = os.path.join(media, "plates")
    matting = {
        "matting13_enabled": True,
        "background_mode": 0,  # Auto: the clean plate while it matches the frame, else the key colour
        "clean_plate_path": os.path.join(media, PLATE),
        "region08_capture_directory": plates,
        "composition08_enabled": True,
        "background08_kind": 1,  # solid colour
        "background08_color": abgr(NEW_BACKGROUND_RGB),
    }
    if scene_linked:  # the background lives in the scene: the filter draws none
        matting["composition08_scene_linked"] = True
    return {
        "input_mode": 1,
        "video_file": os.path.join(media, CLIP),
        "video_loop": True,
        "region08_capture_directory": plates,
        "matting_settings": matting,
    }


# ---- The camera-and-background scene --------------------------------------------

def stable_id(name):
    """A source id that stays the same from run to run."""
    return str(uuid.uuid5(uuid.NAMESPACE_URL, "orvane-demo:" + name))


def with_id(src, private=None):
    """The source with its id (hosts from 29.1 read "uuid"; 29.0 the module's
    own id in the private settings) and further private settings."""
    src["uuid"] = stable_id(src["name"])
    src["private_settings"] = dict(private or {}, compat_uuid=src["uuid"])
    return src


def grade_filter(owner):
    f = flt("r417_grade08_only", "Orvane · 独立调色",
            {"composition08_enabled": False, "background08_kind": 0, "composition08_scene_linked": False,
             "overall_grade08": {}})
    f["uuid"] = stable_id(owner)
    f["private_settings"] = {"scene_background08_grade_owner": owner, "compat_uuid": f["uuid"]}
    return f


def full_frame_item(name, id_, visible=True, fit=None):
    item = {"name": name, "id": id_, "visible": visible, "locked": False, "pos": {"x": 0, "y": 0},
            "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0, "rot": 0}
    if fit is not None:  # a background: fitted inside the camera's frame
        item.update(bounds_type=3 if fit == 1 else 2, bounds={"x": WIDTH, "y": HEIGHT}, bounds_align=0,
                    private_settings={"scene_background08_fit": fit})
    return item


def background_scene(media):
    camera = with_id(source("o_camera08", "Orvane摄像头 2", camera_settings(media, scene_linked=True)))
    image = with_id(source("image_source", "Orvane · 背景",
                           {"file": os.path.join(media, BG_IMAGE), "ov_image_async29": True}))
    video = with_id(source("ffmpeg_source", "Orvane · 背景 2",
                           {"is_local_file": True, "local_file": os.path.join(media, BG_CLIP), "looping": True,
                            "restart_on_activate": False, "clear_on_media_end": False}))
    video["muted"] = True
    image["filters"] = [grade_filter(image["uuid"] + ":background")]
    video["filters"] = [grade_filter(video["uuid"] + ":background")]
    scene = with_id(source("scene", SCENE_BG))
    group_name = "Orvane · 摄像头与背景"
    # Bottom first: the video, the image over it, the camera on top.
    members = [full_frame_item(video["name"], 1, fit=0), full_frame_item(image["name"], 2, fit=0),
               full_frame_item(camera["name"], 3)]
    selected = "%s:%d:%s" % (scene["uuid"], 2, image["uuid"])
    group = with_id(source("group", group_name,
                           {"id_counter": 3, "custom_size": True, "cx": WIDTH, "cy": HEIGHT, "items": members},
                           [grade_filter(camera["uuid"] + ":overall")]),
                    {"scene_background08_camera": camera["uuid"], "scene_background08_migrated": True,
                     "scene_background08_selected": selected})
    scene["settings"] = {"id_counter": 1, "items": [full_frame_item(group_name, 1)]}
    return [camera, image, video, scene], [group]


def collection(media):
    # A small tile with the module's three filters, in the lower right corner.
    tile = source("color_source_v3", "演示色块",
                  {"color": 0xFF0000FF, "width": TILE[0], "height": TILE[1]},  # ABGR: red
                  [flt("r417_direct_filter_isolated_candidate", "Orvane 抠像调色"),
                   flt("r417_grade08_only", "Orvane 独立调色"),
                   flt("orv_depth08", "Orvane 景深")])
    camera = source("o_camera08", "Orvane摄像头", camera_settings(media))
    items = [
        {"name": "Orvane摄像头", "id": 1, "visible": True, "pos": {"x": 0, "y": 0},
         "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0},
        {"name": "演示色块", "id": 2, "visible": True, "pos": {"x": WIDTH - TILE[0] - 16, "y": HEIGHT - TILE[1] - 16},
         "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0},
    ]
    scene = source("scene", SCENE, {"id_counter": 2, "items": items})
    second, groups = background_scene(media)
    return {
        "name": COLLECTION, "current_scene": SCENE, "current_program_scene": SCENE,
        "scene_order": [{"name": SCENE}, {"name": SCENE_BG}], "groups": groups, "transitions": [],
        "current_transition": "Fade", "transition_duration": 300,
        "sources": [camera, tile, scene] + second,
    }


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("config_dir")
    ap.add_argument("--fresh-home", action="store_true")
    ap.add_argument("--language", default="zh-CN")
    args = ap.parse_args()
    base = os.path.abspath(args.config_dir)

    media = os.path.join(base, MEDIA_DIR)
    make_media(media)
    write(os.path.join(base, "basic", "scenes", "Orvane_Demo.json"),
          json.dumps(collection(media), ensure_ascii=False, indent=1))

    global_ini = os.path.join(base, "global.ini")
    if args.fresh_home or not os.path.exists(global_ini):
        write(global_ini,
              "[General]\nFirstRun=true\nLanguage=%s\n\n"
              "[Basic]\nProfile=Orvane\nProfileDir=Orvane\n"
              "SceneCollection=%s\nSceneCollectionFile=Orvane_Demo\n\n"
              "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=false\n" % (args.language, COLLECTION))
        write(os.path.join(base, "basic", "profiles", "Orvane", "basic.ini"),
              "[General]\nName=Orvane\n\n[Video]\nBaseCX=%d\nBaseCY=%d\nOutputCX=%d\nOutputCY=%d\n"
              "FPSType=0\nFPSCommon=%d\n" % (WIDTH, HEIGHT, WIDTH, HEIGHT, FPS))


if __name__ == "__main__":
    main()
