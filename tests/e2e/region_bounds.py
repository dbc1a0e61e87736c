#!/usr/bin/env python3
"""End-to-end: safety regions stored far outside the picture, the way a
remote tool or a hand-edited collection writes them, while the region editor
shows them.

  region_bounds.py BUILD_DIR OUT_DIR XCLOSE SAFETY_PROBE

SAFETY_PROBE opens the demo camera's matting settings at the safety section.
The camera's matting settings then get, through obs-websocket, two switched-off
regions (drawn with a dashed outline): a rectangle whose corners lie 1e12
frames outside the picture and a pen path whose nodes do. The filter reads both
within the picture; the editor must list them and keep answering once the
rectangle is clicked and selected (drawn as stored, the wide dashed outline
of such a shape kept the UI thread stroking for good), and the host must
close cleanly.
"""
import json
import sys

import obs_host
from obs_host import Checks, Host, wait_until
from safety_regions import CAMERA, TITLE, make_probe, rows


def far_regions():
    node = {"x": 1e12, "y": -1e12, "in_x": 1e12, "in_y": -1e12, "out_x": 1e12, "out_y": -1e12}
    corner = {"x": 0.5, "y": 0.5, "in_x": 0.5, "in_y": 0.5, "out_x": 0.5, "out_y": 0.5}
    return {
        "region08_enabled": True, "region08_width": 640, "region08_height": 360,
        "region08_mask0_type": 4, "region08_mask0_scope": 3, "region08_mask0_shape": 0,
        "region08_mask0_enabled": False, "region08_mask0_name": "远处矩形",
        "region08_mask0_x0": 4, "region08_mask0_y0": 0.375, "region08_mask0_x1": 0, "region08_mask0_y1": 2.0 ** 53,
        "region08_mask1_type": 4, "region08_mask1_scope": 3, "region08_mask1_shape": 2,
        "region08_mask1_enabled": False, "region08_mask1_name": "远处钢笔",
        "region08_mask1_x0": 0.1, "region08_mask1_y0": 0.1, "region08_mask1_x1": 0.9, "region08_mask1_y1": 0.9,
        "region08_mask1_path": json.dumps([node, corner, dict(node, x=-1e12, y=1e12)]),
    }


def main():
    build, out, xclose, safety_probe = sys.argv[1:5]
    checks = Checks()
    host = Host(build, out, xclose, companions=[safety_probe])
    client = host.start()
    probe = make_probe(host, client)
    probe.timeout = 10

    pressed = probe.act(press="region08_editor")
    checks.check("the camera filter's region button pressed (%s)" % pressed[:1],
                 any("press region08_editor: pressed" in line for line in pressed))
    shown = wait_until(lambda: '"%s"' % TITLE in host.windows() or not host.alive(), 30) and host.alive()
    checks.check("the dialog %s opens" % TITLE, shown)

    ok, _ = client.request("SetInputSettings", {"inputName": CAMERA, "inputSettings": {"matting_settings": far_regions()}},
                           check=False)
    checks.check("the far regions are stored through obs-websocket", ok)
    # The editor reads the settings again within a second and draws the shapes.
    seen = {}
    def listed():
        seen["lines"] = probe.act()
        return len(rows(seen["lines"])[1] or []) == 2 or not host.alive()
    wait_until(listed, 15, step=0.5)
    lines = seen.get("lines", [])
    checks.check("the editor answers and lists both regions (%s)" % (rows(lines)[1],),
                 any(line.startswith("done") for line in lines) and len(rows(lines)[1] or []) == 2)
    # A click inside the rectangle selects it: its outline is then drawn wide.
    probe.act(drag="0.5,0.6,0.5,0.6")
    again = probe.act()
    checks.check("and keeps answering with the rectangle selected (%s)" % again[-1:],
                 any(line.startswith("done") for line in again))
    host.screenshot("region_bounds_dialog.png")

    closed = host.close_window(TITLE)
    checks.check("dialog closed", closed and wait_until(lambda: '"%s"' % TITLE not in host.windows(), 30))
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
