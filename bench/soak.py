#!/usr/bin/env python3
"""A long live session in the real host: what grows while it runs.

  /usr/bin/python3 bench/soak.py BUILD_DIR OUT_DIR XCLOSE [--mode module|idle|bare] [--seconds 300]
      [--sample 20] [--collection-every 60] [--hold 0]

(the system python, which has python3-websocket, as the e2e tests use).

Starts the real OBS Studio (tests/e2e/obs_host.py) on $DISPLAY with the demo
collection and runs a typical session: obs-websocket edits a harmless value
every second, switches the program scene every 10 s and switches to another
scene collection and back every 60 s (--collection-every; 0 for none), while
the second scene's video background loops. --mode module also shows the workspace dock (its 抠像 and
调色 pages, in turn every 30 s), keeps the camera's grade window open, turns
the second camera's depth of field on with the tests' stand-in worker and
edits the grade-only filter every second too (the dock's pages and the window
are opened again after each collection switch, as a user does). --mode idle
runs the session with the module loaded and none of its parts in use; --mode
bare without the module.

Every --sample seconds it reads the host's VmRSS, open fds, threads, child
processes, the files in its HOME (logs aside) and the size of its log, and at
the end the host's "Number of memory leaks". It prints each sample and each
measure's growth per minute (a least-squares slope over the samples after the
first minute). It prints figures only and checks nothing.
"""
import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import obs_host  # noqa: E402
import obs_ws  # noqa: E402
import demo_collection as demo  # noqa: E402  (put on the path by obs_host)
from obs_host import Probe, wait_until  # noqa: E402

CAMERA = "Orvane摄像头"
CAMERA2 = "Orvane摄像头 2"
TILE = "演示色块"
GRADE_FILTER = "Orvane 独立调色"
OTHER = "其他集合"
MODULE = "obs-r417-direct-filter"
MEASURES = ("rss_kb", "fds", "threads", "children", "home_files", "log_kb")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def home_files(host):
    logs = os.path.join(host.obs_config, "logs")
    count = 0
    for root, _, files in os.walk(host.home):
        if not root.startswith(logs):
            count += len(files)
    return count


def sample(host):
    pid = host.process.pid
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
    return {"rss_kb": rss, "fds": len(os.listdir("/proc/%d/fd" % pid)),
            "threads": len(os.listdir("/proc/%d/task" % pid)), "children": len(descendants(pid)),
            "home_files": home_files(host), "log_kb": os.path.getsize(host.log_path) // 1024}


def slope(points):
    """Least-squares growth per minute of (seconds, value) points."""
    if len(points) < 2:
        return 0.0
    n = len(points)
    mt = sum(t for t, _ in points) / n
    mv = sum(v for _, v in points) / n
    den = sum((t - mt) ** 2 for t, _ in points)
    return 60.0 * sum((t - mt) * (v - mv) for t, v in points) / den if den else 0.0


class Session:
    def __init__(self, host, client, mode, out):
        self.host, self.client, self.mode, self.out = host, client, mode, out
        self.grade = None
        self.depth = None
        self.page = "matting"

    def request(self, kind, data):
        ok, _ = self.client.request(kind, data, check=False)
        return ok

    def start_depth(self):
        """The second camera's depth of field on: manual focus at 1 m."""
        self.client.request("SetCurrentProgramScene", {"sceneName": demo.SCENE_BG})
        self.request("PressInputPropertiesButton", {"inputName": CAMERA2, "propertyName": "matting"})
        self.depth = Probe(self.host, self.client, "r417_e2e_depth_probe", "depth probe", "depth-probe")
        wait_until(lambda: "done, panel 1" in self.depth.act() or not self.host.alive(), 30)
        self.depth.act(click="添加背景")
        self.depth.act(click="景深镜头")
        wait_until(lambda: any(l.endswith("controls 1") for l in self.depth.act()) or not self.host.alive(), 20,
                   step=0.3)
        self.depth.act(click="手动对焦")
        self.depth.act(spin="depth08_manual_m", value=1.0)
        self.depth.act(click="自然直播")
        lines = self.depth.act(enable=True)
        print("depth: %s" % [l for l in lines if "switch" in l or l.startswith("status")], flush=True)
        self.request("RemoveInput", {"inputName": "depth probe"})

    def open_parts(self):
        """The dock's current page and the camera's grade window, as a user opens them."""
        if self.mode != "module":
            return
        if self.grade is None:
            self.grade = Probe(self.host, self.client, "r417_e2e_grade_drag_probe", "grade drag probe",
                               "grade-drag-probe")
        self.grade.act(press=self.page, source=CAMERA, where="dock")
        self.request("PressInputPropertiesButton", {"inputName": CAMERA, "propertyName": "grade"})

    def turn_page(self):
        self.page = "grade" if self.page == "matting" else "matting"
        if self.mode == "module":
            self.grade.act(press=self.page, source=CAMERA, where="dock")

    def edit(self, i):
        value = (i % 7) / 10.0
        colour = 0xFF000000 + 0x101010 * (i % 8)
        self.request("SetInputSettings", {"inputName": TILE, "inputSettings": {"color": colour}})
        if self.mode == "module":
            self.request("SetSourceFilterSettings", {"sourceName": TILE, "filterName": GRADE_FILTER,
                                                     "filterSettings": {"grade08_exposure": value}})

    def switch_collection(self, first):
        # A probe kept in the collection would replay its last act inside the
        # host's load of the collection, which holds the host's lock of its
        # sources: a press there that waits for the graphics thread waits for good.
        if self.grade is not None:
            self.request("RemoveInput", {"inputName": "grade drag probe"})
            self.grade = None
        if first:
            self.request("CreateSceneCollection", {"sceneCollectionName": OTHER})
        else:
            self.request("SetCurrentSceneCollection", {"sceneCollectionName": OTHER})
        wait_until(lambda: not self.host.alive(), 3)
        self.request("SetCurrentSceneCollection", {"sceneCollectionName": demo.COLLECTION})
        wait_until(lambda: not self.host.alive(), 3)
        self.open_parts()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("out")
    parser.add_argument("xclose")
    parser.add_argument("--mode", choices=("module", "idle", "bare"), default="module")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--sample", type=int, default=20)
    parser.add_argument("--collection-every", type=int, default=60, help="seconds between collection switches; 0: none")
    parser.add_argument("--hold", type=int, default=0, help="seconds a stalled host is kept for a debugger")
    args = parser.parse_args()

    tests = os.path.join(os.path.abspath(args.build), "tests")
    companions = []
    if args.mode == "module":
        companions = [os.path.join(tests, "r417_grade_drag_probe.so"), os.path.join(tests, "r417_depth_probe.so")]
    host = (obs_host.BareHost if args.mode == "bare" else obs_host.Host)(args.build, args.out, args.xclose,
                                                                           companions=companions)
    host.prepare()
    worker_log = os.path.join(host.out, "worker.log")
    if args.mode == "module":
        data = os.path.join(host.obs_config, "plugins", MODULE, "data")
        with open(os.path.join(data, "depth08-runtime.json"), "w", encoding="utf-8") as f:
            json.dump({"python": os.path.join(tests, "depth_test_worker"), "worker": "ok,log=%s" % worker_log}, f)
    client = host.start(fresh=False)
    session = Session(host, client, args.mode, host.out)
    if args.mode == "module":
        session.start_depth()
    session.open_parts()
    client.request("SetCurrentProgramScene", {"sceneName": demo.SCENE})

    samples = []
    stalled = None
    start = time.monotonic()
    scenes = [demo.SCENE_BG, demo.SCENE]
    i = 0
    while host.alive():
        now = time.monotonic() - start
        if not samples or now >= samples[-1][0] + args.sample or now >= args.seconds:
            s = sample(host)
            samples.append((now, s))
            print("%6.0f s  %s" % (now, "  ".join("%s %d" % (k, s[k]) for k in MEASURES)), flush=True)
        if now >= args.seconds:
            break
        try:
            session.edit(i)
            if i % 10 == 9:
                client.request("SetCurrentProgramScene", {"sceneName": scenes[(i // 10) % 2]}, check=False)
            if i % 30 == 29:
                session.turn_page()
            if args.collection_every and i % args.collection_every == args.collection_every - 1:
                session.switch_collection(first=(i == args.collection_every - 1))
        except obs_ws.websocket.WebSocketException:
            stalled = now
            trace = os.path.join(host.out, "stall.txt")
            print("the host stopped answering at %.0f s (its threads' backtraces: %s)" % (now, trace), flush=True)
            with open(trace, "w") as f:
                subprocess.run(["gdb", "-p", str(host.process.pid), "-batch", "-ex", "thread apply all bt"],
                               stdout=f, stderr=subprocess.STDOUT)
            host.client = None
            wait_until(lambda: not host.alive(), args.hold)
            break
        i += 1
        wait_until(lambda: not host.alive(), max(0.0, start + i - time.monotonic()))

    alive = host.alive()
    requests = 0
    if os.path.exists(worker_log):
        with open(worker_log, encoding="utf-8", errors="replace") as f:
            requests = sum(1 for l in f if l.startswith("request "))
    rc = host.close()
    print("mode %s: %d s, alive to the end %s, stalled %s, rc %s, leaks at exit %s, depth requests %d" %
          (args.mode, int(samples[-1][0]) if samples else 0, alive, stalled is not None, rc, host.leaks(), requests))
    later = [(t, s) for t, s in samples if t >= 60] or samples
    for key in MEASURES:
        print("  %-10s first %8d  last %8d  per minute %+9.1f" %
              (key, samples[0][1][key], samples[-1][1][key], slope([(t, s[key]) for t, s in later])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
