#!/usr/bin/env python3
"""Writes the demo scene collection "Orvane Demo" into an OBS Studio config folder.

  demo_collection.py CONFIG_DIR [--fresh-home] [--language zh-CN]

CONFIG_DIR is the host's config folder (usually ~/.config/obs-studio). The
collection is written as basic/scenes/Orvane_Demo.json; other collections are
left alone. A global.ini is written only with --fresh-home (a throwaway home
for tests) or when none exists yet, so a user's own settings stay untouched.
"""
import argparse
import json
import os

COLLECTION = "Orvane Demo"
SCENE = "演示"


def source(id_, name, settings=None, filters=None):
    return {
        "id": id_, "versioned_id": id_, "name": name, "enabled": True,
        "settings": settings or {}, "filters": filters or [],
    }


def flt(id_, name, settings=None):
    return {"id": id_, "versioned_id": id_, "name": name, "enabled": True, "settings": settings or {}}


def collection():
    colour = source("color_source_v3", "演示色块",
                    {"color": 0xFF0000FF, "width": 640, "height": 360},  # ABGR: red
                    [flt("r417_direct_filter_isolated_candidate", "Orvane 抠像调色"),
                     flt("r417_grade08_only", "Orvane 独立调色"),
                     flt("orv_depth08", "Orvane 景深")])
    camera = source("o_camera08", "Orvane摄像头")
    items = [
        {"name": "演示色块", "id": 1, "visible": True, "pos": {"x": 0, "y": 0},
         "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0},
        {"name": "Orvane摄像头", "id": 2, "visible": True, "pos": {"x": 0, "y": 0},
         "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0},
    ]
    scene = source("scene", SCENE, {"id_counter": 2, "items": items})
    return {
        "name": COLLECTION, "current_scene": SCENE, "current_program_scene": SCENE,
        "scene_order": [{"name": SCENE}], "groups": [], "transitions": [],
        "current_transition": "Fade", "transition_duration": 300,
        "sources": [colour, camera, scene],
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
    base = args.config_dir

    write(os.path.join(base, "basic", "scenes", "Orvane_Demo.json"),
          json.dumps(collection(), ensure_ascii=False, indent=1))

    global_ini = os.path.join(base, "global.ini")
    if args.fresh_home or not os.path.exists(global_ini):
        write(global_ini,
              "[General]\nFirstRun=true\nLanguage=%s\n\n"
              "[Basic]\nProfile=Orvane\nProfileDir=Orvane\n"
              "SceneCollection=%s\nSceneCollectionFile=Orvane_Demo\n\n"
              "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=false\n" % (args.language, COLLECTION))
        write(os.path.join(base, "basic", "profiles", "Orvane", "basic.ini"),
              "[General]\nName=Orvane\n\n[Video]\nBaseCX=640\nBaseCY=360\nOutputCX=640\nOutputCY=360\n"
              "FPSType=0\nFPSCommon=30\n")


if __name__ == "__main__":
    main()
