#!/usr/bin/env python3
"""End-to-end: malformed settings for the module's sources and filters, as a
remote tool sends them and as a hand-edited scene collection holds them.

  malformed_settings.py BUILD_DIR OUT_DIR XCLOSE

The keys come from the host: the registered defaults of the camera, the
matting filter and the depth filter (with the lens's own keys), and the keys
those filters keep without a default (grades, mask, lists). Each value of a
table of wrong types and extremes is given to every key at once, through
obs-websocket with overlay and in place of the whole settings, on the demo
camera (on the program output, its pages shown in the workspace dock) and the
tile's filters. The host must keep answering, and the original settings, put
back, must read back unchanged. A mask list of 200000 shapes in the camera's
matting settings must not hold the graphics thread at the editor's polls (the
host skips frames when it does). What the module saves must load again, with
malformed values written into the saved collection by hand and a valid edit
made before the close kept.
"""
import copy
import glob
import json
import os
import sys
import time

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
CAMERA_2 = "Orvane摄像头 2"
TILE = "演示色块"
MATTING = "r417_direct_filter_isolated_candidate"
# Keys the filters keep without a registered default.
UNDEFAULTED = ["grade08_mask", "background_grade08", "overall_grade08", "background08_assets", "grade08_mesh",
               "grade08_hsl_custom", "grade08_mesh_version", "region08_width", "region08_height"]
VALUES = ["abc", "", "NaN", "-Infinity", 1e300, -1e300, 2**63 - 1, -2**63, 18446744073709551615, -1, 0.5, True,
          {}, {"x": {"y": 1}}, [], [{}, {"a": 1}], [1, "a", None], "\u00ff\ufffe\u0001 \\x80", "中" * 20000,
          "[" * 3000, '[{"x":1e999}]']
SHAPES = 200000


def nested_value(value, depth):
    for _ in range(depth):
        value = {"grade08_mask": value}
    return value


class Target:
    def __init__(self, client, label, source, filter_name=None, under=None):
        self.client, self.label, self.source, self.filter, self.under = client, label, source, filter_name, under

    def get(self):
        if self.filter:
            return self.client.request("GetSourceFilter", {"sourceName": self.source,
                                                           "filterName": self.filter})["filterSettings"]
        return self.client.request("GetInputSettings", {"inputName": self.source})["inputSettings"]

    def put(self, settings, overlay):
        if self.filter:
            return self.client.request("SetSourceFilterSettings", {"sourceName": self.source, "filterName": self.filter,
                                                                   "filterSettings": settings, "overlay": overlay},
                                       check=False)[0]
        return self.client.request("SetInputSettings", {"inputName": self.source, "inputSettings": settings,
                                                        "overlay": overlay}, check=False)[0]

    def malformed(self, original, keys, value):
        """The original settings with every key set to value; keys under
        `under` go into that nested object (the lens, the camera's matting)."""
        settings = copy.deepcopy(original)
        inner = settings
        if self.under:
            inner = settings.get(self.under)
            inner = copy.deepcopy(inner) if isinstance(inner, dict) else {}
            settings[self.under] = inner
        for key in keys:
            inner[key] = value
        return settings


def answers(client, timeout=10):
    """True when obs-websocket answers GetStats within timeout seconds."""
    start = time.monotonic()
    client.request("GetStats")
    return time.monotonic() - start < timeout


def run_table(checks, host, target, keys, values=VALUES):
    original = target.get()
    refused = sent = 0
    for value in values:
        for overlay in (True, False):
            sent += 1
            refused += not target.put(target.malformed(original, keys, value), overlay)
            # The update callback sees each value: libobs 29 applies a request to
            # the live settings without a lock, so a request sent while the
            # graphics thread still runs the update for the one before races it.
            target.client.wait_frames(2)
            if not host.alive():
                break
    target.put(original, False)
    alive = host.alive()
    checks.check("%s: %d keys × %d malformed values, the host keeps answering (%d refused)"
                 % (target.label, len(keys), len(values), refused), alive and answers(target.client))
    if alive:
        # The camera may add what it keeps of an input it left (camera_settings).
        back = target.get()
        changed = sorted(k for k in original if back.get(k) != original.get(k))
        checks.check("%s: the original settings put back read back unchanged (%s)" % (target.label, changed),
                     not changed)
    return alive


def frame_counts(client, seconds):
    before = client.request("GetStats")
    time.sleep(seconds)
    after = client.request("GetStats")
    return (after["renderTotalFrames"] - before["renderTotalFrames"],
            after["renderSkippedFrames"] - before["renderSkippedFrames"])


def huge_list(checks, host, client):
    camera = Target(client, "camera", CAMERA)
    original = camera.get()
    total, skipped = frame_counts(client, 5)
    matting = copy.deepcopy(original["matting_settings"])
    matting["grade08_mask"] = {"enabled": True, "shapes": [{"type": 1}] * SHAPES}
    camera.put({"matting_settings": matting}, True)
    time.sleep(3)  # the update and the first polls
    hostile_total, hostile_skipped = frame_counts(client, 5)
    checks.check("a list of %d shapes: its readers are told (log)" % SHAPES,
                 wait_until(lambda: host.has("settings hold a list of %d entries" % SHAPES), 10))
    # Frames the host skips for lack of render time, against the same span before.
    share = hostile_skipped / max(hostile_total, 1)
    checks.check("the graphics thread keeps pace at the editor's polls (skipped %d of %d frames, before %d of %d)"
                 % (hostile_skipped, hostile_total, skipped, total), share <= skipped / max(total, 1) + 0.25)
    camera.put(original, False)
    checks.check("the camera's settings put back after the list", camera.get() == original)


def edit_saved_collection(host):
    """Malformed values written by hand into the saved collection: the second
    camera's matting settings and the depth filter's lens."""
    path = glob.glob(os.path.join(host.obs_config, "basic", "scenes", "Orvane_Demo.json"))[0]
    with open(path, encoding="utf-8") as f:
        collection = json.load(f)
    for source in collection["sources"]:
        if source["name"] == CAMERA_2:
            matting = source["settings"].setdefault("matting_settings", {})
            matting.update(low="x", high=[], similarity={"a": 1}, key_color="green", grade08_mask=7,
                           background_grade08=[{"a": 1}], region08_mask0_path="[{bad", gkey09_count="9",
                           overall_grade08=nested_value({"grade08_exposure": 1.0}, 400))
            source["settings"]["video_settings"] = "x"
        if source["name"] == TILE:
            for f in source["filters"]:
                if f["id"] == "orv_depth08":
                    f["settings"] = {"lens": {"aperture": "wide", "mode": 5, "quality": [], "blades": -1e18}}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(collection, f, ensure_ascii=False)


def main():
    build, out, xclose = sys.argv[1:4]
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    checks.check("the dock shows the demo camera's pages",
                 wait_until(lambda: host.has("[workspace08] bound camera '%s'" % CAMERA), 30))

    matting_keys = sorted(set(client.request("GetSourceFilterDefaultSettings", {"filterKind": MATTING})
                              ["defaultFilterSettings"]) | set(UNDEFAULTED))
    camera_keys = sorted(client.request("GetInputDefaultSettings", {"inputKind": "o_camera08"})
                         ["defaultInputSettings"]) + ["matting_settings", "video_settings", "camera_settings"]
    lens_keys = sorted(client.request("GetSourceFilterDefaultSettings", {"filterKind": "orv_depth08"})
                       ["defaultFilterSettings"].get("lens", {}))
    checks.check("keys from the host: %d matting, %d camera, %d lens" % (len(matting_keys), len(camera_keys),
                                                                        len(lens_keys)),
                 len(matting_keys) > 100 and len(camera_keys) >= 8 and len(lens_keys) > 10)
    targets = [
        (Target(client, "camera's matting settings", CAMERA, under="matting_settings"), matting_keys),
        (Target(client, "camera", CAMERA), camera_keys),
        (Target(client, "matting filter", TILE, "Orvane 抠像调色"), matting_keys),
        (Target(client, "grade-only filter", TILE, "Orvane 独立调色"), matting_keys),
        (Target(client, "depth filter's lens", TILE, "Orvane 景深", under="lens"), lens_keys),
        (Target(client, "depth filter", TILE, "Orvane 景深"), ["camera_uuid", "matte_uuid"]),
    ]
    alive = True
    for target, keys in targets:
        alive = alive and run_table(checks, host, target, keys)
    # The lens only as objects: a value of another type over its object default
    # leaks that default in libobs 29 (obs_data_apply), the host's own fault.
    lens_objects = [v for v in VALUES if isinstance(v, dict)] + [{"aperture": "wide", "mode": 5, "quality": [],
                                                                  "blades": -1e18}]
    alive = alive and run_table(checks, host, Target(client, "depth filter's lens as objects", TILE, "Orvane 景深"),
                                ["lens"], lens_objects)
    if alive:
        huge_list(checks, host, client)

    # A valid edit and a malformed one on the tile's filters, then the close saves them.
    kept = {"similarity": 0.21, "grade08_exposure": 0.4}
    Target(client, "", TILE, "Orvane 抠像调色").put(kept, True)
    Target(client, "", TILE, "Orvane 独立调色").put({"low": "x", "grade08_mask": [1, 2]}, True)
    inputs = sorted(i["inputName"] for i in client.request("GetInputList")["inputs"])
    obs_host.closed_cleanly(checks, host)

    edit_saved_collection(host)
    client = host.start(fresh=False, log_name="obs_reloaded.out")
    reloaded = sorted(i["inputName"] for i in client.request("GetInputList")["inputs"])
    checks.check("the saved collection, edited by hand, loads with every input", reloaded == inputs)
    filter_settings = Target(client, "", TILE, "Orvane 抠像调色").get()
    checks.check("the valid edit made before the close is kept (%s)" % {k: filter_settings.get(k) for k in kept},
                 all(filter_settings.get(k) == v for k, v in kept.items()))
    checks.check("the host answers after the load", answers(client))
    obs_host.save_shot(client, obs_host.demo_collection.SCENE, os.path.join(out, "reloaded.png"))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
