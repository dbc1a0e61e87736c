#!/usr/bin/env python3
"""End-to-end: a depth worker that never answers, in the real host.

  depth_worker_hang.py BUILD_DIR OUT_DIR XCLOSE DEPTH_PROBE DEPTH_WORKER

The worker is a shell script that starts a helper of its own (a long sleep)
and runs the stand-in worker, which reads the first request and then hangs.
With the second
camera's lens on, its image background must stay sharp and say it holds no
blur, while the UI thread's loop keeps turning and the host keeps rendering
frames; closing the host with the request still unanswered must end it
cleanly, in time, with the worker process and its helper gone.
"""
import json
import os
import re
import signal
import sys
import time

import obs_host
from obs_host import Checks, Host, wait_until
import depth_of_field as dof

LONGEST_GAP_MS = 250  # a stall; the loop's gap here is about 20 to 100 ms (software GL)
WATCH_MS = 3000


def worker_pid(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            pids = re.findall(r"^pid (\d+)$", f.read(), re.M)
    except OSError:
        return None
    return int(pids[-1]) if pids else None


def running(pid):
    """The process exists and is not a zombie waiting for its new parent."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8", errors="replace") as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def requests(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [l for l in f.read().splitlines() if l.startswith("request ")]
    except OSError:
        return []


def main():
    build, out, xclose, probe_module, worker = sys.argv[1:6]
    checks = Checks()
    host = Host(build, out, xclose, companions=[probe_module])
    host.prepare()
    data = os.path.join(host.obs_config, "plugins", dof.MODULE, "data")
    worker_log = os.path.join(host.out, "worker.log")
    helper_file = os.path.join(host.out, "helper.pid")
    script = os.path.join(host.out, "worker.sh")
    with open(script, "w", encoding="utf-8") as f:
        f.write("sleep 300 &\necho $! > '%s'\n'%s' -u 'hang,log=%s'\n"
                % (helper_file, os.path.abspath(worker), worker_log))
    with open(os.path.join(data, "depth08-runtime.json"), "w", encoding="utf-8") as f:
        json.dump({"python": "/bin/sh", "worker": script}, f)
    client = host.start(fresh=False)

    board = os.path.join(host.out, "checkerboard.png")
    dof.checkerboard(board)
    client.request("SetInputSettings", {"inputName": dof.IMAGE, "inputSettings": {"file": board}})
    client.request("SetCurrentProgramScene", {"sceneName": obs_host.demo_collection.SCENE_BG})
    client.request("PressInputPropertiesButton", {"inputName": dof.CAMERA, "propertyName": "matting"})
    probe = obs_host.Probe(host, client, "r417_e2e_depth_probe", dof.PROBE, "depth-probe")
    state = {}
    wait_until(lambda: (state.update(dof.panel_state(probe.act())) or state["panel"]) or not host.alive(), 30)
    probe.act(click="添加背景")
    probe.act(click="景深镜头")
    wait_until(lambda: (state.update(dof.panel_state(probe.act())) or state.get("controls") == 1)
               or not host.alive(), 20, step=0.3)
    probe.act(click="手动对焦")
    probe.act(click="自然直播")
    state = dof.panel_state(probe.act(enable=True))
    checks.check("the lens is switched on", state.get("switch") == 1)
    checks.check("the worker got a request and hangs on it",
                 wait_until(lambda: len(requests(worker_log)) == 1 or not host.alive(), 20))

    before = client.request("GetStats")
    lines = probe.act(watch=WATCH_MS)
    after = client.request("GetStats")
    gap = next((int(m.group(1)) for m in (re.search(r"longest loop gap (\d+)", l) for l in lines) if m), None)
    checks.check("the UI thread's loop never stalled past %d ms (%s)" % (LONGEST_GAP_MS, gap),
                 gap is not None and gap <= LONGEST_GAP_MS)
    frames = after["renderTotalFrames"] - before["renderTotalFrames"]
    fps = client.request("GetVideoSettings")
    expected = WATCH_MS / 1000.0 * fps["fpsNumerator"] / fps["fpsDenominator"]
    checks.check("the host kept rendering (%d frames, %.0f due)" % (frames, expected), frames >= 0.5 * expected)

    image = dof.shot(client, dof.IMAGE, os.path.join(host.out, "hung.png"))
    top, bottom = dof.sharpness(image, 0.0, 0.02), dof.sharpness(image, 0.9, 1.0)
    checks.check("the image stays sharp without depth (top %.0f, bottom %.0f)" % (top, bottom),
                 top > 1000 and bottom > 0.8 * top)
    state = dof.panel_state(probe.act())
    checks.check("the status line claims no focus (%s)" % state.get("status"),
                 bool(state.get("status")) and "焦点" not in state.get("status", ""))
    checks.check("the request is still unanswered, the worker running (%d requests)" % len(requests(worker_log)),
                 len(requests(worker_log)) == 1 and worker_pid(worker_log) is not None
                 and os.path.exists("/proc/%d" % worker_pid(worker_log)))

    pid = worker_pid(worker_log)
    start = time.monotonic()
    obs_host.closed_cleanly(checks, host)
    took = time.monotonic() - start
    checks.check("the host closed in time with the request in flight (%.1f s)" % took, took < 20)
    try:
        with open("/proc/%d/cmdline" % pid, errors="replace") as f:
            alive = "depth_test_worker" in f.read()
    except (OSError, TypeError):
        alive = False
    checks.check("no worker process is left (pid %s)" % pid, pid is not None and not alive)
    try:
        with open(helper_file, encoding="utf-8") as f:
            helper = int(f.read().strip())
    except (OSError, ValueError):
        helper = None
    left = helper is not None and not wait_until(lambda: not running(helper), 3)
    checks.check("nor the helper the worker started (pid %s)" % helper, helper is not None and not left)
    if left:
        os.kill(helper, signal.SIGKILL)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
