#!/usr/bin/env python3
"""End-to-end: the region editor in the real host, in the workspace dock's
抠像 module and beside the matting settings dialog's column.

  region_editor.py BUILD_DIR OUT_DIR XCLOSE EDITOR_PROBE

The composite camera's "抠像与调色…" button shows the dock's 抠像 module: its
pages carry the embedded region editor's header (the view combo), not the
unavailable label. That editor's canvas belongs on the host's main preview,
which stock OBS does not offer: picking "原画" in the dock shows the host's
refusal and keeps "合成效果". The camera's own matting filter's "打开抠像与调色"
button (pressed by EDITOR_PROBE) opens the dialog with the editor beside its
column; for each view the screenshot of the editor's canvas (found by the
probe) must show the demo: the room and the figure in "原画", the figure in
"抠像效果", the figure over the new background in "合成效果".
"""
import os
import re
import sys

import obs_host
from obs_host import Checks, Host, wait_until

CAMERA = "Orvane摄像头"
TITLE = "抠像设置"
PROBE = "editor probe"
HEX = lambda rgb: "#%02x%02x%02x" % rgb


class Probe(obs_host.Probe):
    def __init__(self, host, client):
        super().__init__(host, client, "r417_e2e_editor_probe", PROBE, "editor-probe", end="editors", overlay=True)

    def look(self, view=None, where="", button=""):
        """Asks the probe to look (after pressing the camera filter's button,
        picking a view); the lines of this look."""
        settings = {"where": where, "camera": CAMERA if button else "", "button": button}
        if view is not None:
            settings["view"] = view
        return self.act(**settings)

    def summary(self, lines):
        for line in lines:
            m = re.match(r"editors (\d+), shown (\d+), dock view combos (\d+), unavailable labels (\d+), "
                         r"extension messages (\d+)", line)
            if m:
                return dict(zip(("editors", "shown", "dock", "unavailable", "extension"), map(int, m.groups())))
        return {}

    def canvas(self, lines):
        for line in lines:
            m = re.match(r"shown editor view (\d+), canvas (\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line)
            if m:
                view, w, h, x, y = map(int, m.groups())
                return view, (w, h, x, y)
        return None, None


def crop_stats(shot, geometry, colours):
    """Standard deviation of the crop's grey levels and the share of its
    pixels near each colour (fuzz 8 %)."""
    w, h, x, y = geometry
    crop = "%dx%d+%d+%d" % (w, h, x, y)
    run = lambda *args: obs_host.subprocess.run(["convert", shot, "-crop", crop, "+repage"] + list(args),
                                                stdout=obs_host.subprocess.PIPE,
                                                stderr=obs_host.subprocess.DEVNULL, text=True).stdout.strip()
    try:
        deviation = float(run("-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:") or 0)
    except ValueError:
        deviation = 0.0
    shares = []
    for colour in colours:
        try:
            shares.append(float(run("-fuzz", "8%", "-fill", "black", "+opaque", colour, "-fill", "white",
                                    "-opaque", colour, "-colorspace", "gray", "-format", "%[fx:mean]", "info:")
                                or 0))
        except ValueError:
            shares.append(0.0)
    return deviation, shares


def main():
    build, out, xclose, editor_probe = sys.argv[1:5]
    demo = obs_host.demo_collection
    shirt, wall, new_bg = HEX(demo.SHIRT_RGB), HEX(demo.WALL_RGB), HEX(demo.NEW_BACKGROUND_RGB)
    checks = Checks()
    host = Host(build, out, xclose, companions=[editor_probe])
    client = host.start()
    probe = Probe(host, client)

    # The dock's 抠像 module.
    ok, _ = client.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "matting"},
                           check=False)
    checks.check("camera's 抠像与调色… pressed", ok)
    seen = {}
    wait_until(lambda: (seen.update(probe.summary(probe.look())) or seen.get("dock", 0) >= 1)
               or not host.alive(), 30, step=0.5)
    checks.check("the dock's 抠像 module carries the region editor's header (%s)" % seen, seen.get("dock", 0) >= 1)
    checks.check("no unavailable label in the dock", seen.get("unavailable", 1) == 0)
    checks.check("the embedded editor exists and stays hidden", seen.get("editors", 0) >= 1 and seen.get("shown") == 0)
    host.screenshot("region_editor_dock.png")
    lines = probe.look(view=0, where="dock")
    after = probe.summary(probe.look())
    dock_view = [l for l in probe.look() if l.startswith("dock view")]
    checks.check("原画 in the dock: the host's refusal is shown (%s)" % after, after.get("extension", 0) >= 1)
    checks.check("and the dock stays on 合成效果 (%s)" % dock_view, dock_view == ["dock view 2"])
    host.screenshot("region_editor_dock_refused.png")

    # The dialog with the editor beside its column.
    pressed = probe.look(button="settings08_open")
    checks.check("the camera filter's 打开抠像与调色 pressed (%s)" % pressed[:1],
                 any(line.endswith(": pressed") for line in pressed))
    shown = wait_until(lambda: '"%s"' % TITLE in host.windows() or not host.alive(), 30) and host.alive()
    checks.check("the dialog %s opens" % TITLE, shown)
    checks.check("dialog drawn", shown and host.screenshot_drawn("region_editor_dialog.png", '"%s"' % TITLE))
    views = ((1, "matte", {shirt: 0.003}), (0, "camera", {wall: 0.05, shirt: 0.003}),
             (2, "composite", {new_bg: 0.02, shirt: 0.003}))
    for view, name, wanted in views:
        probe.look(view=view, where="dialog")
        # The poll takes the new view's pictures within a few 33 ms ticks.
        wait_until(lambda: not host.alive(), 2)
        picked, geometry = probe.canvas(probe.look())
        checks.check("dialog editor on the %s view (%s, canvas %s)" % (name, picked, geometry),
                     picked == view and geometry is not None and geometry[0] > 100 and geometry[1] > 100)
        if geometry is None:
            continue
        # The figure walks through the room: screenshots until it is in the picture.
        stats = {}
        # The probe speaks Qt's logical pixels, the screenshots device pixels.
        device = tuple(round(v * float(os.environ.get("QT_SCALE_FACTOR") or 1.0)) for v in geometry)

        def shown_all():
            shot = host.screenshot("region_editor_dialog_%s.png" % name)
            stats["deviation"], stats["shares"] = crop_stats(shot, device, list(wanted))
            return all(share > least for share, least in zip(stats["shares"], wanted.values()))

        wait_until(lambda: shown_all() or not host.alive(), 20, step=0.5)
        checks.check("the %s view's picture is not empty (grey deviation %.3f)" % (name, stats["deviation"]),
                     stats["deviation"] > 0.02)
        for (colour, least), share in zip(wanted.items(), stats["shares"]):
            checks.check("the %s view shows %s (share %.4f)" % (name, colour, share), share > least)

    closed = host.close_window(TITLE)
    checks.check("dialog closed", closed and wait_until(lambda: '"%s"' % TITLE not in host.windows(), 30))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
