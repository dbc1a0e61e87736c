#!/usr/bin/env python3
"""End-to-end: the module's windows and pages as a user sees them.

  ui_tour.py BUILD_DIR OUT_DIR XCLOSE TOUR_PROBE [--full]

The companion module TOUR_PROBE (input type "r417_e2e_ui_tour") opens each
surface on the host's UI thread as a user does (the dock's modules and
sections, floating; the "抠像设置" dialog's sections with the region editor
beside them; the grade editor's window; the scene-linked camera's 添加背景
page) and audits it, and the scenario shoots it into OUT_DIR (cropped to the
window): no visible text may be cut or spread over far more height than it
needs, no control cut off by its parent outside a scroll area, no scroll area
may hide content without a scroll bar; the dialog fits the screen and the
抠像细节 section follows the key colour rows. --full goes through every page
docked, wide and floating, scrolled to its end, the dialog and the grade
window at their minimum size too, and the filters' property sheets in the
host's filter window (a few minutes; run it on a small screen as well, e.g.
an Xvfb of 1280 × 720, and under QT_SCALE_FACTOR=1.5 or 2, where the screen
is measured in Qt's logical pixels).
"""
import os
import re
import subprocess
import sys

import obs_host
from obs_host import Checks, Host, Probe, wait_until

CAMERA = "Orvane摄像头"
TILE = "演示色块"
DIALOG = "抠像设置"
GRADE_WINDOW = "Orvane摄像头 · 调色"
MATTING_SECTIONS = ("背景采集", "抠像细节", "安全区域", "添加背景", "高级")
GRADE_SECTIONS = ("基础", "HSL", "曲线", "蜘蛛网", "蒙版")
BEAUTY_SECTIONS = ("美颜", "美型", "美体")


class Tour:
    def __init__(self, host, client, checks, out):
        self.host, self.checks, self.out = host, checks, out
        self.probe = Probe(host, client, "r417_e2e_ui_tour", "ui tour", "ui-tour", timeout=30)
        self.faults = []
        self.missed = []
        screen = subprocess.run(["xdpyinfo"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        found = re.search(r"dimensions:\s+(\d+)x(\d+)", screen)
        # Under QT_SCALE_FACTOR the probe speaks Qt's logical pixels, the screenshots device pixels.
        self.scale = float(os.environ.get("QT_SCALE_FACTOR") or 1.0)
        device = (int(found.group(1)), int(found.group(2))) if found else (1600, 1000)
        self.screen = tuple(int(v / self.scale) for v in device)
        self.tall = min(960, self.screen[1] - 40)
        self.geometry = None

    def look(self, name, window, settle=0.4, **settings):
        """Acts on `window`, waits for the host to draw, audits and shoots it
        into OUT/name.png; the audit's fault lines."""
        acted = self.probe.act(window=window, **dict(settings, texts=False))
        self.missed += ["%s: %s" % (name, l) for l in acted if l.endswith(": none") or l.startswith("no window")]
        wait_until(lambda: not self.host.alive(), settle)
        lines = self.probe.act(window=window, texts=settings.get("texts", False))
        geometry = None
        for line in lines:
            found = re.match(r"window '.*' (\d+x\d+\+-?\d+\+-?\d+) floating", line)
            if found:
                geometry = found.group(1)
        faults = [l for l in lines if l.split(" ", 1)[0] in ("clipped", "cut", "overflow")]
        self.geometry = geometry
        if geometry:
            shot = self.host.screenshot("screen.png")
            crop = "%dx%d+%d+%d" % tuple(round(int(v) * self.scale) for v in re.split(r"[x+]", geometry))
            subprocess.run(["convert", shot, "-crop", crop, "+repage", os.path.join(self.out, name + ".png")],
                           stderr=subprocess.DEVNULL)
        for fault in faults:
            print("  %s: %s" % (name, fault), flush=True)
        self.faults += [(name, f) for f in faults]
        return lines, faults


def text_top(lines, text):
    """Where in its window the visible label with this text begins (y), or None."""
    for line in lines:
        found = re.match(r"text QLabel \d+x\d+\+-?\d+\+(-?\d+) '%s'" % re.escape(text), line)
        if found:
            return int(found.group(1))
    return None


def short_tour(host, client, tour):
    """The surfaces once, the dock floating at 480 × 960 (less on a smaller
    screen): what CI runs."""
    tour.look("main", "main")
    tour.look("dock_matting", "dock", float=1, size="480x%d" % tour.tall, click="抠像")
    for section in MATTING_SECTIONS:
        tour.look("dock_matting_%s" % section, "dock", click=section, scroll="top")
    tour.look("dock_matting_key", "dock", click="背景采集", pick="全局背景色", settle=1.2)
    tour.look("dock_matting_plate", "dock", pick="空背景", settle=1.2)
    tour.look("dock_background_section", "dock", click="添加背景")
    tour.look("dock_depth", "dock", click="景深镜头")
    tour.look("dock_background", "dock", click="背景素材")
    tour.look("dock_grade", "dock", click="调色")
    for section in ("曲线", "蜘蛛网", "蒙版"):
        tour.look("dock_grade_%s" % section, "dock", click=section, scroll="top")
    tour.look("dock_back", "dock", float=0, click="抠像")

    tour.look("dialog", DIALOG, source=CAMERA, filter="*", press="settings08_open", settle=2)
    size = tuple(int(v) for v in re.split(r"[x+]", tour.geometry)[:2]) if tour.geometry else None
    tour.checks.check("the dialog %s fits the screen %s" % (size, tour.screen),
                      size is not None and size[0] <= tour.screen[0] and size[1] <= tour.screen[1])
    for section in ("背景采集", "安全区域", "添加背景"):
        tour.look("dialog_%s" % section, DIALOG, click=section)
    lines, _ = tour.look("dialog_key", DIALOG, click="背景采集", pick="全局背景色", settle=1.2, texts=True)
    tolerance, heading = text_top(lines, "全局颜色容差"), text_top(lines, "抠像细节")
    tour.checks.check("the 抠像细节 section follows the key colour rows (%s, %s)" % (tolerance, heading),
                      tolerance is not None and heading is not None and 0 < heading - tolerance < 200)
    tour.look("dialog_plate", DIALOG, pick="空背景", settle=1.2)
    host.close_window(DIALOG)

    client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"}, check=False)
    wait_until(lambda: '"%s"' % GRADE_WINDOW in host.windows() or not host.alive(), 30)
    tour.look("grade_window", GRADE_WINDOW, settle=1.5)
    tour.look("grade_window_曲线", GRADE_WINDOW, click="曲线")
    host.close_window(GRADE_WINDOW)

    # The camera of the camera-and-background scene: the dock's scene-linked pages.
    client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG}, check=False)
    client.request("PressInputPropertiesButton", {"inputName": CAMERA + " 2", "propertyName": "matting"},
                   check=False)
    wait_until(lambda: host.has("[workspace08] bound camera '%s 2'" % CAMERA) or not host.alive(), 30)
    tour.look("scene_dock_background", "dock", float=1, size="480x%d" % tour.tall, click="添加背景", settle=1.5)
    tour.look("scene_dock_grade_background", "dock", click="调色")
    tour.look("scene_dock_grade_background", "dock", click="背景")


def full_tour(host, client, tour):
    """Every page docked, wide and floating, scrolled to its end too, the
    dialog and the grade window at their first size and at their minimum,
    the filters' property sheets in the host's filter window."""
    tour.look("main", "main", texts=True)
    for tag, settings in (("docked", {}), ("wide", {"size": "760x800"}),
                          ("floating", {"float": 1, "size": "480x%d" % tour.tall})):
        tour.look("dock_%s_matting" % tag, "dock", click="抠像", **settings)
        for section in MATTING_SECTIONS:
            tour.look("dock_%s_matting_%s" % (tag, section), "dock", click=section, texts=True)
            tour.look("dock_%s_matting_%s_end" % (tag, section), "dock", scroll="bottom")
        tour.look("dock_%s_key" % tag, "dock", click="背景采集", pick="全局背景色", settle=1.2, texts=True)
        tour.look("dock_%s_plate" % tag, "dock", pick="空背景", settle=1.2)
        tour.look("dock_%s_background" % tag, "dock", click="添加背景", scroll="top")
        tour.look("dock_%s_depth" % tag, "dock", click="景深镜头", texts=True)
        tour.look("dock_%s_depth_end" % tag, "dock", scroll="bottom")
        tour.look("dock_%s_grade" % tag, "dock", click="调色")
        for section in GRADE_SECTIONS:
            tour.look("dock_%s_grade_%s" % (tag, section), "dock", click=section, texts=True)
            tour.look("dock_%s_grade_%s_end" % (tag, section), "dock", scroll="bottom")
        for target in ("背景", "整体"):
            tour.look("dock_%s_grade_%s" % (tag, target), "dock", click=target, texts=True)
        tour.look("dock_%s_grade_fg" % tag, "dock", click="前景")
        tour.look("dock_%s_beauty" % tag, "dock", click="美颜美体")
        for section in BEAUTY_SECTIONS:
            tour.look("dock_%s_beauty_%s" % (tag, section), "dock", click=section)
    tour.look("dock_back", "dock", float=0, click="抠像")

    tour.look("dialog", DIALOG, source=CAMERA, filter="*", press="settings08_open", settle=2)
    for tag, settings in (("full", {}), ("small", {"size": "940x620"})):
        tour.look("dialog_%s" % tag, DIALOG, **settings)
        for section in MATTING_SECTIONS:
            tour.look("dialog_%s_%s" % (tag, section), DIALOG, click=section, texts=True)
        tour.look("dialog_%s_end" % tag, DIALOG, scroll="bottom")
    tour.look("dialog_key", DIALOG, click="背景采集", pick="全局背景色", settle=1.5, texts=True)
    tour.look("dialog_plate", DIALOG, pick="空背景", settle=1.5)
    host.close_window(DIALOG)

    client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"}, check=False)
    wait_until(lambda: '"%s"' % GRADE_WINDOW in host.windows() or not host.alive(), 30)
    tour.look("grade_window", GRADE_WINDOW, settle=2, texts=True)
    for tag, settings in (("full", {}), ("small", {"size": "940x620"})):
        tour.look("grade_window_%s" % tag, GRADE_WINDOW, **settings)
        for section in GRADE_SECTIONS:
            tour.look("grade_window_%s_%s" % (tag, section), GRADE_WINDOW, click=section, texts=True)
            tour.look("grade_window_%s_%s_end" % (tag, section), GRADE_WINDOW, scroll="bottom")
    host.close_window(GRADE_WINDOW)

    client.request("OpenInputFiltersDialog", {"inputName": TILE}, check=False)
    wait_until(lambda: not host.alive(), 2)
    for name in ("Orvane 抠像调色", "Orvane 独立调色", "Orvane 景深"):
        tour.look("filters_%s" % name, "滤镜", click=name, settle=1.5, texts=True)
    tour.look("filters_matting", "滤镜", click="Orvane 抠像调色", settle=1.5)
    tour.look("filters_matting_raw", "滤镜", click="显示原始参数", settle=1.5, texts=True)
    tour.look("filters_matting_raw_end", "滤镜", scroll="bottom")
    client.request("OpenInputPropertiesDialog", {"inputName": CAMERA}, check=False)
    wait_until(lambda: not host.alive(), 2)
    tour.look("camera_properties", "属性", settle=1.5, texts=True)
    tour.look("camera_properties_end", "属性", scroll="bottom")

    client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG}, check=False)
    client.request("PressInputPropertiesButton", {"inputName": CAMERA + " 2", "propertyName": "matting"},
                   check=False)
    wait_until(lambda: host.has("[workspace08] bound camera '%s 2'" % CAMERA) or not host.alive(), 30)
    tour.look("scene_dock", "dock", float=1, size="480x%d" % tour.tall, click="添加背景", settle=1.5, texts=True)
    tour.look("scene_dock_end", "dock", scroll="bottom")
    tour.look("scene_dock_depth", "dock", click="景深镜头", scroll="top", texts=True)
    tour.look("scene_dock_depth_end", "dock", scroll="bottom")
    tour.look("scene_dock_background", "dock", click="背景素材", scroll="top")
    tour.look("scene_dock_grade", "dock", click="调色", texts=True)
    tour.look("scene_dock_grade_bg", "dock", click="背景", texts=True)
    tour.look("scene_dock_grade_all", "dock", click="整体", texts=True)


def main():
    build, out, xclose, probe = sys.argv[1:5]
    full = "--full" in sys.argv[5:]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe])
    client = host.start()
    tour = Tour(host, client, checks, out)

    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "matting"},
                           check=False)
    checks.check("camera's 抠像与调色… pressed", ok)
    wait_until(lambda: host.has("[workspace08] bound camera") or not host.alive(), 30)
    (full_tour if full else short_tour)(host, client, tour)

    checks.check("every act reached its widget (%s)" % tour.missed, not tour.missed)
    checks.check("no visible fault (%d)" % len(tour.faults), not tour.faults)
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
