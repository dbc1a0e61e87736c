#!/usr/bin/env python3
"""End-to-end: the depth panel of the demo's second camera and the lens blur
of its chosen background in the real host.

  depth_of_field.py BUILD_DIR OUT_DIR XCLOSE DEPTH_PROBE DEPTH_WORKER

The module's data folder gets a "depth08-runtime.json" that names the tests'
stand-in worker (depth 1 m at the top of a picture to 5 m at the bottom; it
focuses at the lens's manual distance). The second scene's image background
shows a checkerboard. The camera's "抠像与调色…" button shows the workspace;
its "添加背景" section holds the "景深镜头" tab with the depth panel, which
names the chosen image. Switching the lens on with manual focus at 1 m and the
"自然直播" preset (50 mm, f/2.8) without breathing makes the routing give the image its depth filter: the image
then stays sharp at its top and is blurred towards its bottom, and the panel's
status line reports the worker's focus. When the worker turns slow (900 ms a
reply, too late for any reply to be drawn) the image turns sharp again and the
status line says the worker did not answer in time; once it is quick again,
the blur and the focus come back.
"""
import io
import json
import os
import re
import sys

from PIL import Image

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头 2"
IMAGE = "Orvane · 背景"
PROBE = "depth probe"
FILTER_KIND = "orv_depth08"
FILTER_NAME = "Orvane · 背景景深（实验版）"
MODULE = "obs-r417-direct-filter"
READY = "景深就绪 · 焦点 1.00 m（估计）"
TIMED_OUT = "景深工作进程超时或退出 · 保持清晰"
SLOW_MS = 900


def checkerboard(path, size=(640, 360), cell=20):
    image = Image.new("RGB", size)
    pixels = image.load()
    for y in range(size[1]):
        for x in range(size[0]):
            pixels[x, y] = (235, 235, 235) if (x // cell + y // cell) % 2 else (20, 20, 20)
    image.save(path)


def shot(client, source, path):
    raw = obs_host.save_shot(client, source, path)
    return Image.open(io.BytesIO(raw)).convert("L")


def sharpness(image, top, bottom):
    """Mean squared difference of horizontally neighbouring pixels in the band
    of rows [top, bottom) (as shares of the height): a blur spreads each edge
    and lowers it."""
    w, h = image.size
    px = image.load()
    rows = range(int(top * h), max(int(bottom * h), int(top * h) + 1))
    total = n = 0
    for y in rows:
        for x in range(w - 1):
            d = px[x + 1, y] - px[x, y]
            total += d * d
            n += 1
    return total / max(n, 1)


def panel_state(lines):
    state = {"panel": any(l == "done, panel 1" for l in lines)}
    for line in lines:
        m = re.match(r"shown (\d), enabled switch (\d), controls (\d)$", line)
        if m:
            state.update(shown=int(m.group(1)), switch=int(m.group(2)), controls=int(m.group(3)))
        for key in ("sources", "status", "spins"):
            if line.startswith(key + ": "):
                state[key] = line[len(key) + 2:]
        if line.startswith("clicked ") or line.startswith("nothing to click"):
            state.setdefault("clicked", []).append(line)
    return state


def main():
    build, out, xclose, probe_module, worker = sys.argv[1:6]
    demo = obs_host.demo_collection
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    host.prepare()
    data = os.path.join(host.obs_config, "plugins", MODULE, "data")
    worker_log = os.path.join(host.out, "worker.log")
    delay_file = os.path.join(host.out, "worker.delay")
    with open(os.path.join(data, "depth08-runtime.json"), "w", encoding="utf-8") as f:
        json.dump({"python": os.path.abspath(worker),
                   "worker": "ok,log=%s,delayfile=%s" % (worker_log, delay_file)}, f)
    client = host.start(fresh=False)

    board = os.path.join(host.out, "checkerboard.png")
    checkerboard(board)
    client.request("SetInputSettings", {"inputName": IMAGE, "inputSettings": {"file": board}})
    client.request("SetCurrentProgramScene", {"sceneName": demo.SCENE_BG})
    before = {}

    def loaded():
        before["image"] = shot(client, IMAGE, os.path.join(host.out, "depth_before.png"))
        return before["image"].size[0] > 1 and sharpness(before["image"], 0.0, 0.03) > 1000 or not host.alive()

    wait_until(loaded, 20, step=0.5)
    top0, bottom0 = sharpness(before["image"], 0.0, 0.02), sharpness(before["image"], 0.9, 1.0)
    checks.check("the checkerboard shows sharp everywhere before (top %.0f, bottom %.0f)" % (top0, bottom0),
                 top0 > 1000 and bottom0 > 0.8 * top0)

    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "matting"},
                           check=False)
    checks.check("camera's 抠像与调色… pressed", ok)
    probe = obs_host.Probe(host, client, "r417_e2e_depth_probe", PROBE, "depth-probe")
    state = {}
    wait_until(lambda: (state.update(panel_state(probe.act())) or state["panel"]) or not host.alive(), 30)
    checks.check("the workspace holds the depth panel", state.get("panel", False))
    probe.act(click="添加背景")
    state = panel_state(probe.act(click="景深镜头"))
    checks.check("its 景深镜头 tab clicked (%s)" % state.get("clicked"),
                 any("clicked tab" in l for l in state.get("clicked", [])))

    def ready():
        state.update(panel_state(probe.act()))
        return (state.get("controls") == 1 and IMAGE in state.get("sources", "")) or not host.alive()

    wait_until(ready, 20, step=0.3)
    checks.check("the panel names the camera and its chosen image (%s)" % state.get("sources"),
                 CAMERA in state.get("sources", "") and IMAGE in state.get("sources", ""))
    checks.check("its controls are enabled once the image's lens is read", state.get("controls") == 1)
    filters = client.request("GetSourceFilterList", {"sourceName": IMAGE})["filters"]
    depth = [f for f in filters if f["filterKind"] == FILTER_KIND]
    checks.check("the routing gave the image its depth filter, last (%s)" % [f["filterName"] for f in filters],
                 len(depth) == 1 and depth[0]["filterName"] == FILTER_NAME and filters[-1] is depth[0])
    checks.check("its lens is off at first (%s)" % (depth[0]["filterSettings"].get("lens", {}).get("enabled")
                                                   if depth else None),
                 bool(depth) and not depth[0]["filterSettings"].get("lens", {}).get("enabled", False))

    probe.act(click="手动对焦")
    probe.act(spin="depth08_manual_m", value=1.0)
    probe.act(click="自然直播")
    probe.act(spin="depth08_breathing_pct", value=0.0)  # no breathing zoom to resample the picture
    state = panel_state(probe.act(enable=True))
    checks.check("the switch is on (%s)" % state.get("spins"), state.get("switch") == 1)
    after = {}

    def blurred():
        after["image"] = shot(client, IMAGE, os.path.join(host.out, "depth_after.png"))
        after["top"], after["bottom"] = sharpness(after["image"], 0.0, 0.02), sharpness(after["image"], 0.9, 1.0)
        return after["bottom"] < 0.35 * after["top"] or not host.alive()

    wait_until(blurred, 30, step=0.5)
    checks.check("the image's top (1 m, in focus) stays sharp (%.0f of %.0f before)" % (after["top"], top0),
                 after["top"] > 0.8 * top0)
    checks.check("its bottom (5 m) is blurred (%.0f, %.0f before)" % (after["bottom"], bottom0),
                 after["bottom"] < 0.35 * after["top"])
    # Tones of the in-focus cells: dark cells on even, light cells on odd columns of cells.
    dark = [after["image"].getpixel((x, 3)) for x in range(5, 640, 40)]
    light = [after["image"].getpixel((x, 3)) for x in range(25, 640, 40)]
    checks.check("the in-focus cells keep their tones (dark %s, light %s; 20 and 235 drawn)" % (dark[:3], light[:3]),
                 all(abs(v - 20) <= 6 for v in dark) and all(abs(v - 235) <= 6 for v in light))
    filters = client.request("GetSourceFilterList", {"sourceName": IMAGE})["filters"]
    lens = next((f["filterSettings"].get("lens", {}) for f in filters if f["filterKind"] == FILTER_KIND), {})
    checks.check("the filter carries the panel's lens (%s)" % lens,
                 lens.get("enabled") is True and lens.get("auto_focus") is False and lens.get("manual_m") == 1.0
                 and lens.get("focal_mm") == 50 and lens.get("aperture") == 2.8
                 and lens.get("breathing_pct") == 0)

    def reported():
        state.update(panel_state(probe.act()))
        return "焦点 1.00 m" in state.get("status", "") or not host.alive()

    wait_until(reported, 10, step=0.3)
    checks.check("the panel's status line reports the worker's focus (%s)" % state.get("status"),
                 state.get("status") == READY)
    with open(worker_log, encoding="utf-8", errors="replace") as f:
        requests = [l for l in f.read().splitlines() if l.startswith("request ")]
    checks.check("the worker got requests of at most 320 px (%s)" % requests[-1:],
                 bool(requests) and all(re.search(r" 320x180 ", l) for l in requests))

    with open(delay_file, "w", encoding="utf-8") as f:
        f.write(str(SLOW_MS))
    slow = {}

    def sharp_again():
        state.update(panel_state(probe.act()))
        slow["image"] = shot(client, IMAGE, os.path.join(host.out, "depth_slow.png"))
        slow["top"], slow["bottom"] = sharpness(slow["image"], 0.0, 0.02), sharpness(slow["image"], 0.9, 1.0)
        return (state.get("status") == TIMED_OUT and slow["bottom"] > 0.8 * slow["top"]) or not host.alive()

    wait_until(sharp_again, 15, step=0.5)
    checks.check("a slow worker's late replies leave the image sharp (top %.0f, bottom %.0f)"
                 % (slow["top"], slow["bottom"]), slow["bottom"] > 0.8 * slow["top"] > 0)
    seen = set()
    for _ in range(8):  # over two of its replies
        seen.add(panel_state(probe.act()).get("status"))
        wait_until(lambda: not host.alive(), 0.25)
    checks.check("the status line says the worker did not answer in time (%s)" % sorted(seen, key=str),
                 seen == {TIMED_OUT})
    answered = len(requests)
    with open(worker_log, encoding="utf-8", errors="replace") as f:
        answered = sum(1 for l in f.read().splitlines() if l.startswith("request ")) - answered
    checks.check("the slow worker kept being asked (%d more requests)" % answered, answered >= 2)
    os.remove(delay_file)

    def quick_again():
        state.update(panel_state(probe.act()))
        again = shot(client, IMAGE, os.path.join(host.out, "depth_again.png"))
        return (state.get("status") == READY and sharpness(again, 0.9, 1.0) < 0.35 * sharpness(again, 0.0, 0.02)) \
            or not host.alive()

    back = wait_until(quick_again, 15, step=0.5)
    checks.check("quick again, the blur and the focus come back (%s)" % state.get("status"),
                 back and state.get("status") == READY)

    probe.act(grab=os.path.join(host.out, "depth_panel.png"))
    wait_until(lambda: not host.alive(), 1.0)
    host.screenshot("depth_of_field_screen.png")
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
