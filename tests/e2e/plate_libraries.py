#!/usr/bin/env python3
"""End-to-end: the demo camera's plate library on two pages at once, the
workspace dock's 抠像 page and the matting settings window, each refreshing
on its own clock.

  plate_libraries.py BUILD_DIR OUT_DIR XCLOSE PLATE_PROBE

PLATE_PROBE (tests/e2e/plate_capture_probe.cpp) opens the window at its
capture section with the filter's capture button; then plates are captured,
renamed, removed and used from both pages one right after the other, every
change must stay in the camera's stored index. A remote tool then points the
camera at pictures that both pages list, and the files change underneath
(deleted, another size, a truncated PNG, a link to /dev/zero): using or
exporting them is refused with a message and the plate in use stays. Last, the
host switches to another scene collection while the window captures, and back.
"""
import os
import shutil
import sys

import obs_host
from obs_host import Checks, Host, wait_until
from plate_probe_lines import index_entries, plate

CAMERA = "Orvane摄像头"
TITLE = "抠像设置"
OTHER = "其他集合"


def index(lines):
    """{path: name} of the camera's stored plate index."""
    entries = index_entries(lines)
    return None if entries is None else {e["path"]: e["name"] for e in entries}


def tiles(lines, where):
    """[(name, detail, path)] of a page's tiles."""
    for line in lines:
        prefix = "%s tiles " % where
        if line.startswith(prefix):
            listed = line[len(prefix) + 4:]
            return [tuple(t.split(" / ", 2)) for t in listed.split(" | ") if t]
    return []


def status(lines, where):
    return [line.split(": ", 1)[1] for line in lines if line.startswith("%s status: " % where)]


def main():
    build, out, xclose, plate_probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[plate_probe])
    client = host.start()
    probe = obs_host.Probe(host, client, "r417_e2e_plate_probe", "plate probe", "plate-probe", timeout=30,
                           extra={"camera": CAMERA})
    checks.check("the dock bound the camera", wait_until(
        lambda: host.has("[workspace08] bound camera '%s'" % CAMERA) or not host.alive(), 30))
    look = lambda **act: probe.act(**dict({"in": "dock"}, **act))

    opened = look(open="背景采集")
    checks.check("the dock shows its 背景采集 section (%s)" % opened[:1], "opened 背景采集: tab" in opened)
    probe.act(media="still")
    initial = plate(look())
    probe.act(press="capture_clean_plate")
    checks.check("the window %s opens at its capture section" % TITLE,
                 wait_until(lambda: '"%s"' % TITLE in host.windows() or not host.alive(), 30))
    seen = {}
    # The page says 已保存 as the plate is written; the filter takes the new
    # path from the queued settings change a moment later.
    def saved(where, before):
        seen["lines"] = look()
        said = any(s.startswith("已保存") for s in status(seen["lines"], where))
        return (said and plate(seen["lines"]) not in (None, before)) or not host.alive()
    checks.check("the window captured a plate", wait_until(lambda: saved("dialog", initial), 30, step=0.3))
    first = plate(seen["lines"])
    # The dock captures too, right after: its page has not refreshed since.
    clicked = look(click="重新采集空背景")
    if "clicked 重新采集空背景 in dock: 1" not in clicked:
        clicked = look(click="采集空背景")
    checks.check("the dock's capture starts", any(l.endswith("in dock: 1") for l in clicked if l.startswith("clicked")))
    checks.check("the dock captured a plate", wait_until(lambda: saved("dock", first), 30, step=0.3))
    second = plate(seen["lines"])
    stored = index(seen["lines"]) or {}
    checks.check("both captured plates are listed (%s)" % stored,
                 first and second and first != second and first in stored and second in stored)
    folder = os.path.dirname(second or "")

    # Changes from both pages right after each other.
    names = {p: n for p, n in stored.items()}
    paths = sorted(stored)
    acted = []
    for where, path, name in (("dialog", first, "门口"), ("dock", second, "窗边")):
        acted += look(**{"in": where, "tile": path, "menu": "重命名", "name": name})[:1]
        names[path] = name
    lines = look()
    checks.check("both renames are kept (%s, %s)" % (acted, index(lines)), index(lines) == names)
    demo = [p for p in paths if p not in (first, second)]
    acted = look(**{"in": "dialog", "tile": demo[0] if demo else "", "menu": "从列表删除"})[:1]
    lines = look(**{"in": "dock", "tile": first, "menu": "重命名", "name": "门口二"})
    acted += lines[:1]
    names.pop(demo[0] if demo else None, None)
    names[first] = "门口二"
    checks.check("a removal from one page is not undone by a rename on the other (%s, %s)" % (acted, index(lines)),
                 index(lines) == names)
    for where, path in (("dock", first), ("dialog", second)):
        look(**{"in": where, "tile": path, "menu": "使用此空背景"})
        wait_until(lambda: plate(look()) == path or not host.alive(), 10)
        checks.check("%s uses %s" % (where, os.path.basename(path)), plate(look()) == path)

    # Pictures a remote tool points the camera at, listed by both pages.
    good = os.path.join(folder, "good.png")
    obs_host.save_shot(client, CAMERA, good, (640, 360))
    made = {}
    for name in ("deleted", "resized", "truncated", "zero", "locked"):
        made[name] = os.path.join(folder, name + ".png")
        shutil.copy(good, made[name])
        client.request("SetInputSettings", {"inputName": CAMERA,
                                            "inputSettings": {"matting_settings": {"clean_plate_path": made[name]}}})
        wait_until(lambda: made[name] in (index(look()) or {}) or not host.alive(), 10)
    client.request("SetInputSettings", {"inputName": CAMERA,
                                        "inputSettings": {"matting_settings": {"clean_plate_path": second}}})
    lines = look()
    checks.check("the pictures are listed (%s)" % sorted(index(lines) or {}),
                 all(p in (index(lines) or {}) for p in made.values()))
    os.remove(made["deleted"])
    obs_host.subprocess.run(["convert", good, "-resize", "320x180!", made["resized"]], check=True)
    with open(good, "rb") as f:
        data = f.read()
    with open(made["truncated"], "wb") as f:
        f.write(data[:len(data) // 2])
    os.remove(made["zero"])
    os.symlink("/dev/zero", made["zero"])
    os.chmod(made["locked"], 0)
    for name, path in made.items():
        for where in ("dock", "dialog"):
            look(**{"in": where, "tile": path, "menu": "使用此空背景"})
            wait_until(lambda: not host.alive(), 0.5)
            lines = look()
            expected = name == "locked" and os.geteuid() == 0  # root reads it anyway
            checks.check("%s from the %s: %s (%s)" % (name, where, "used" if expected else "refused",
                                                     status(lines, where)),
                         host.alive() and (plate(lines) == path) == expected)
            if plate(lines) != second:
                client.request("SetInputSettings", {"inputName": CAMERA, "inputSettings": {
                    "matting_settings": {"clean_plate_path": second}}})
                wait_until(lambda: plate(look()) == second or not host.alive(), 5)
    exported = os.path.join(host.out, "exported.png")
    for name, path, message in (("zero", made["zero"], "尚无有效空背景"), ("good", second, "已按原始尺寸导出")):
        acted = look(**{"in": "dialog", "tile": path, "menu": "导出", "file": exported})
        # The PNG is encoded off the UI thread; its message follows.
        seen = {}
        def done():
            seen["lines"] = look()
            return any(s.startswith(message) for s in status(seen["lines"], "dialog")) or not host.alive()
        wait_until(done, 10, step=0.2)
        lines = seen["lines"]
        checks.check("export of the %s plate: %s (%s)" % (name, message, acted[:1] + status(lines, "dialog")),
                     any(s.startswith(message) for s in status(lines, "dialog")))
    checks.check("the exported plate is written", os.path.isfile(exported))
    host.screenshot("plate_libraries.png")

    # A collection switch while the window captures, and back.
    kept = index(look())
    clicked = probe.act(**{"in": "dialog", "click": "重新采集空背景"})
    client.request("CreateSceneCollection", {"sceneCollectionName": OTHER})
    wait_until(lambda: not host.alive(), 3)
    checks.check("the host switched collections mid-capture",
                 host.alive() and client.request("GetSceneCollectionList")["currentSceneCollectionName"] == OTHER)
    client.request("SetCurrentSceneCollection", {"sceneCollectionName": obs_host.demo_collection.COLLECTION})
    wait_until(lambda: not host.alive(), 3)
    lines = probe.act(**{"in": "dock"}) if host.alive() else []
    back = index(lines) or {}
    checks.check("back in the demo every listed plate is kept (%s)" % sorted(set(kept or {}) - set(back)),
                 kept is not None and all(p in back for p in kept))
    orphans = [f for f in os.listdir(folder) if f.startswith("plate_") and os.path.join(folder, f) not in back]
    checks.check("no captured plate file is left unlisted (%s)" % orphans, not orphans)
    # The host leaks once more for the switch back, without the module too.
    obs_host.closed_cleanly(checks, host, host_leaks=2)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
