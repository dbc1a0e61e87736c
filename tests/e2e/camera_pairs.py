#!/usr/bin/env python3
"""End-to-end: two cameras of the module in one scene, and program switches
through slow transitions, in the real host.

  camera_pairs.py BUILD_DIR OUT_DIR XCLOSE PLATE_PROBE VIEWS_PROBE GRADE_TOOLS_PROBE

A second camera is created beside the demo's. Each captures a clean plate in
its own matting settings window: each library lists its own capture alone. A
curve drawn in the first camera's grade window changes that camera only. The
program then fades (1.5 s) between a scene sharing the first camera, the
scene-background scene and the demo scene: the dock ends on each target's
camera. The second camera is removed with its window open while a fade shows
it, and the scene collection is switched while a fade runs, and back.
"""
import sys
import time

import obs_host
from obs_host import Checks, Host, Probe, wait_until
import demo_collection as dc
from plate_probe_lines import index_entries, plate

FIRST, SECOND = "Orvane摄像头", "Orvane摄像头 3"
SHARED = "共享摄像头"
OTHER = "其他集合"
WINDOW = "抠像设置"
FADE_MS = 1500


def index(lines):
    """The paths of the camera's stored plate index."""
    return sorted(e["path"] for e in index_entries(lines) or [])


def main():
    build, out, xclose, plate_probe, views_probe, tools_probe = sys.argv[1:7]
    checks = Checks()
    host = Host(build, out, xclose, companions=[plate_probe, views_probe, tools_probe])
    client = host.start()
    media = host.obs_config + "/" + dc.MEDIA_DIR
    client.request("CreateInput", {"sceneName": dc.SCENE, "inputName": SECOND, "inputKind": "o_camera08",
                                   "inputSettings": dc.camera_settings(media)})
    plates = Probe(host, client, "r417_e2e_plate_probe", "plate probe", "plate-probe", timeout=30)
    views = Probe(host, client, "r417_e2e_views_probe", "views probe", "views-probe")
    tools = Probe(host, client, "r417_e2e_grade_tools_probe", "grade tools probe", "grade-tools-probe")
    on = lambda camera, **act: plates.act(camera=camera, **act)
    dock = lambda: (views.act(action="dock") or ["no answer"])[0].split(": ", 1)[-1]

    def dock_on(camera, timeout=10):
        """The dock's binding once it shows camera (after a scene change it
        shows none until its scan of the new scene has landed), or the last."""
        seen = {}
        def shown():
            seen["dock"] = dock()
            return seen["dock"] == "bound '%s'" % camera or not host.alive()
        wait_until(shown, timeout, step=0.3)
        return seen["dock"]
    matting = lambda camera: client.request("GetInputSettings", {"inputName": camera})["inputSettings"].get(
        "matting_settings", {})
    windows = lambda: host.windows().count('"%s"' % WINDOW)

    # ---- A plate for each camera, each in its own library -------------------------
    captured = {}
    for camera in (FIRST, SECOND):
        # The clip held in its empty room (the restart may land late: again).
        wait_until(lambda: any(l.startswith("paused at") for l in on(camera, media="still")) or
                   not host.alive(), 20, step=0)
        on(camera, press="capture_clean_plate")
        # The capture is applied to the camera's filter once saved.
        saved = wait_until(lambda: "/plates/" in (plate(on(camera)) or "") or not host.alive(), 30, step=0.3)
        captured[camera] = plate(on(camera)) if saved else None
    first, second = index(on(FIRST, **{"in": "dialog"})), index(on(SECOND, **{"in": "dialog"}))
    checks.check("each camera captured its own plate (%s)" % captured,
                 all(captured.values()) and captured[FIRST] != captured[SECOND])
    checks.check("each library lists its own capture alone (%s | %s)" % (first, second),
                 captured[FIRST] in first and captured[FIRST] not in second and
                 captured[SECOND] in second and captured[SECOND] not in first)
    checks.check("both cameras' windows are open (%d)" % windows(), windows() == 2)

    # ---- A grade edit of one camera leaves the other ------------------------------
    # The captures' own writes have landed once two looks 0.5 s apart agree.
    def settled():
        first = {camera: matting(camera) for camera in (FIRST, SECOND)}
        time.sleep(0.5)
        return first == {camera: matting(camera) for camera in (FIRST, SECOND)}
    wait_until(lambda: settled() or not host.alive(), 10, step=0)
    before = {camera: matting(camera) for camera in (FIRST, SECOND)}
    on(FIRST, press="grade08_editor")
    wait_until(lambda: "canvas enabled" in " ".join(tools.act(tab="曲线")) or not host.alive(), 20)
    tools.act(canvas="curves", gesture="d 0.5 0.75;u 0.5 0.75")
    changed = lambda: matting(FIRST).get("grade08_curve0") != before[FIRST].get("grade08_curve0")
    checks.check("the curve drawn in the first camera's grade window is stored on it",
                 wait_until(changed, 5, step=0.2))
    after = matting(SECOND)
    moved = sorted(k for k in set(after) | set(before[SECOND]) if after.get(k) != before[SECOND].get(k))
    checks.check("the second camera's settings are untouched (%s)" % moved, not moved)

    # ---- Fades between scenes sharing a camera and scenes with another -----------
    client.request("CreateScene", {"sceneName": SHARED})
    client.request("CreateSceneItem", {"sceneName": SHARED, "sourceName": FIRST})
    client.request("SetCurrentSceneTransitionDuration", {"transitionDuration": FADE_MS})
    followed = []
    for scene, camera in ((SHARED, FIRST), (dc.SCENE_BG, "Orvane摄像头 2"), (dc.SCENE, None)):
        client.request("SetCurrentProgramScene", {"sceneName": scene})
        time.sleep(FADE_MS / 1000.0 + 0.5)
        followed.append(dock_on(camera) if camera else dock())
        if camera:
            checks.check("a fade to %s: the dock ends on %s (%s)" % (scene, camera, followed[-1]),
                         followed[-1] == "bound '%s'" % camera)

    # ---- The second camera removed with its window open, under a fade -------------
    client.request("SetCurrentProgramScene", {"sceneName": SHARED})
    time.sleep(FADE_MS / 3000.0)
    client.request("RemoveInput", {"inputName": SECOND})
    checks.check("the removed camera's window closed, the other stays",
                 wait_until(lambda: windows() == 1 or not host.alive(), 10))
    time.sleep(FADE_MS / 1000.0)
    ended = dock_on(FIRST)
    checks.check("the dock ends on the remaining camera (%s)" % ended, ended == "bound '%s'" % FIRST)

    # ---- A collection switch while a fade runs -----------------------------------
    client.request("SetCurrentProgramScene", {"sceneName": dc.SCENE_BG})
    time.sleep(FADE_MS / 3000.0)
    client.request("CreateSceneCollection", {"sceneCollectionName": OTHER})
    wait_until(lambda: not host.alive(), 2.0)
    client.request("SetCurrentSceneCollection", {"sceneCollectionName": dc.COLLECTION})
    checks.check("after a collection switch during a fade and back, the dock binds again (%s)" % dock(),
                 wait_until(lambda: dock().startswith("bound 'Orvane摄像头") or not host.alive(), 10))
    obs_host.closed_cleanly(checks, host, host_leaks=2)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
