"""The real OBS Studio for end-to-end tests.

Host(build, out, xclose) prepares a throwaway HOME in `out` (the module's build
installed into its plug-in folder with any companion test modules, the demo
scene collection, obs-websocket 5
enabled without authentication on a TCP port chosen free at run time), starts
`obs` on $DISPLAY, and hands out an obs-websocket client (obs_ws.Client) once the
host answers. close() asks the main window to close as a window manager would
and returns the host's exit code. Several hosts may run on one display: each
has its own HOME, port and window (closed by process id).

Checks collects "ok - name" / "FAIL - name" lines like tests/e2e/smoke.sh.
"""
import base64
import configparser
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

import obs_ws

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import demo_collection  # noqa: E402  (the demo's names and colours)

LOADED = "[r417-direct] loaded 0.5.7"
UNLOADED = "[r417-direct] unloaded 0.5.7"


def save_shot(client, source, path, size=None):
    """Writes the source as obs-websocket renders it to the PNG file path,
    scaled to size (width, height) where given; the file's bytes."""
    request = {"sourceName": source, "imageFormat": "png"}
    if size:
        request.update(imageWidth=size[0], imageHeight=size[1])
    data = client.request("GetSourceScreenshot", request)
    raw = base64.b64decode(data["imageData"].split(",", 1)[1])
    with open(path, "wb") as f:
        f.write(raw)
    return raw


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout, step=0.1):
    """True once predicate() is true; false after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(step)


class Host:
    def __init__(self, build, out, xclose, language="zh-CN", companions=()):
        """companions: module files (.so) of test companion modules, installed
        into the plug-in folder beside the module."""
        self.build, self.out, self.xclose, self.language = build, os.path.abspath(out), xclose, language
        self.companions = list(companions)
        self.home = os.path.join(self.out, "home")
        self.config = os.path.join(self.home, ".config")
        self.obs_config = os.path.join(self.config, "obs-studio")
        self.log_path = os.path.join(self.out, "obs.out")
        self.process = None
        self.port = None
        self.client = None
        self.rc = None

    # ---- Set-up ----------------------------------------------------------------

    def environment(self):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                   LIBGL_ALWAYS_SOFTWARE="1",
                   # The host's update checks stay on loopback.
                   https_proxy="http://127.0.0.1:9", http_proxy="http://127.0.0.1:9")
        return env

    def prepare(self, fresh=True):
        """A HOME with the module installed and the demo collection; fresh
        removes what an earlier run left in `out`."""
        if fresh:
            shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out, exist_ok=True)
        os.makedirs(os.path.join(self.home, "run"), mode=0o700, exist_ok=True)
        fonts = os.path.join(self.config, "fontconfig", "conf.d")
        os.makedirs(fonts, exist_ok=True)
        shutil.copy(os.path.join(ROOT, "scripts", "fontconfig", "60-noto-sans-sc.conf"), fonts)
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "demo_collection.py"), self.obs_config,
                        "--fresh-home", "--language", self.language], check=True)
        plugins = os.path.join(self.obs_config, "plugins")
        subprocess.run(["cmake", "--install", self.build, "--prefix", plugins], check=True, stdout=subprocess.DEVNULL)
        for module in self.companions:
            name = os.path.splitext(os.path.basename(module))[0]
            folder = os.path.join(plugins, name, "bin", "64bit")
            os.makedirs(folder, exist_ok=True)
            shutil.copy(module, folder)

    def enable_websocket(self, port):
        path = os.path.join(self.obs_config, "global.ini")
        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        ini.read(path, encoding="utf-8")
        if not ini.has_section("OBSWebSocket"):
            ini.add_section("OBSWebSocket")
        for key, value in (("FirstLoad", "false"), ("ServerEnabled", "true"), ("ServerPort", str(port)),
                           ("AlertsEnabled", "false"), ("AuthRequired", "false")):
            ini.set("OBSWebSocket", key, value)
        with open(path, "w", encoding="utf-8") as f:
            ini.write(f, space_around_delimiters=False)

    # ---- Run -------------------------------------------------------------------

    def start(self, fresh=True, log_name="obs.out", timeout=90):
        """Starts the host and returns a connected client. fresh=False starts
        it again on the HOME of an earlier run (what that run saved). Raises
        RuntimeError when the host does not come up (its log is in `out`)."""
        if fresh or not os.path.isdir(self.obs_config):
            self.prepare(fresh=True)
        self.log_path = os.path.join(self.out, log_name)
        for _ in range(3):
            self.port = free_port()
            self.enable_websocket(self.port)
            self.rc = None
            with open(self.log_path, "ab") as log:
                self.process = subprocess.Popen(["obs", "--multi", "--disable-missing-files-check", "--verbose"],
                                                stdout=log, stderr=subprocess.STDOUT, env=self.environment(),
                                                cwd=self.out)
            if not wait_until(lambda: self.has("==== Startup complete") or not self.alive(), timeout):
                self.kill()
                raise RuntimeError("the host did not finish starting in %d s" % timeout)
            if not self.alive():
                raise RuntimeError("the host ended while starting (rc %s)" % self.wait(0))
            self.client = self.connect(timeout=30)
            if self.client:
                return self.client
            # The port was taken between the choice and the host's listen: once more.
            self.kill()
        raise RuntimeError("obs-websocket did not answer on a free port")

    def connect(self, timeout):
        """A client of this host's server, or None. The server is this host's
        when its record folder lies in this HOME."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.alive():
            try:
                client = obs_ws.Client(self.port)
            except (OSError, ConnectionError, obs_ws.websocket.WebSocketException):
                time.sleep(0.2)
                continue
            folder = client.request("GetRecordDirectory").get("recordDirectory", "")
            if os.path.abspath(folder).startswith(self.home):
                return client
            client.close()
            return None
        return None

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def wait(self, timeout):
        try:
            self.rc = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.rc

    def kill(self):
        if self.alive():
            self.process.send_signal(signal.SIGKILL)
        self.wait(30)

    def close(self, timeout=60):
        """Closes the main window (WM_DELETE_WINDOW) and returns the exit code;
        124 when the host had to be killed."""
        if self.client:
            self.client.close()
            self.client = None
        if self.alive():
            asked = self.close_window("OBS")
            if not asked or self.wait(timeout) is None:
                self.kill()
                self.rc = 124
        elif self.rc is None:
            self.wait(0)
        for path in glob.glob(os.path.join(self.obs_config, "logs", "*.txt")):
            shutil.copy(path, self.out)
        for path in glob.glob(os.path.join(self.obs_config, "crashes", "*.txt")):
            shutil.copy(path, self.out)
        return self.rc

    def close_window(self, title_part, timeout=10):
        """Asks this host's window whose title contains title_part to close, as
        a window manager does; true once the request was delivered."""
        return wait_until(lambda: subprocess.run([self.xclose, title_part, str(self.process.pid)]).returncode == 0,
                          timeout)

    # ---- Log and screen ----------------------------------------------------------

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def has(self, text):
        return text in self.log()

    def count(self, text):
        return self.log().count(text)

    def leaks(self):
        """The count of the host's "Number of memory leaks" line at exit, or None.
        The host alone, without the module, ends with 1."""
        found = re.findall(r"Number of memory leaks: (\d+)", self.log())
        return int(found[-1]) if found else None

    def screenshot(self, name):
        path = os.path.join(self.out, name)
        subprocess.run(["import", "-window", "root", path], stderr=subprocess.DEVNULL)
        return path

    def window_geometry(self, title_part):
        """(width, height, x, y) of the first window whose title contains
        title_part, or None."""
        for line in self.windows().splitlines():
            if title_part in line:
                m = re.search(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line.split('":', 1)[-1])
                if m:
                    return tuple(int(v) for v in m.groups())
        return None

    def screenshot_drawn(self, name, title_part, timeout=30, band=(0.0, 1.0, 0.5, 0.8)):
        """Takes screenshots until a band of the window shows more than one
        colour: by default from 50 % to 80 % of its height (below a properties
        window's preview, above its buttons), so the host has drawn its
        contents. `band` is (left, right, top, bottom) in fractions of the
        window. True when it did."""
        def drawn():
            geometry = self.window_geometry(title_part)
            if not geometry:
                return False
            w, h, x, y = geometry
            path = self.screenshot(name)
            left, right, top, bottom = band
            crop = "%dx%d+%d+%d" % (int(w * (right - left)), int(h * (bottom - top)), x + int(w * left),
                                    y + int(h * top))
            result = subprocess.run(["convert", path, "-crop", crop, "+repage", "-colorspace", "gray",
                                     "-format", "%[fx:standard_deviation]", "info:"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                return float(result.stdout.strip() or 0) > 0.02
            except ValueError:
                return False
        return wait_until(drawn, timeout, step=0.5)

    def windows(self):
        """Titles of the X windows of this display (xwininfo -tree)."""
        result = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, errors="replace")
        return result.stdout


class Probe:
    """A companion input of a test module in the demo scene: each act hands it
    settings (with a fresh token) and returns the lines it logged for that
    token once it logged END for it."""

    def __init__(self, host, client, kind, name, tag, end="done", timeout=20, overlay=False, extra=None):
        self.host, self.client, self.token = host, client, 0
        self.kind, self.name, self.tag, self.end = kind, name, tag, end
        self.timeout, self.overlay, self.extra = timeout, overlay, dict(extra or {})

    def act(self, **settings):
        self.token += 1
        settings = dict(self.extra, **settings, token=self.token)
        if self.token == 1:
            self.client.request("CreateInput", {"sceneName": demo_collection.SCENE, "inputName": self.name,
                                                "inputKind": self.kind, "inputSettings": settings})
        else:
            request = {"inputName": self.name, "inputSettings": settings}
            if not self.overlay:
                request["overlay"] = False
            self.client.request("SetInputSettings", request)
        prefix = "[%s] %d: " % (self.tag, self.token)
        wait_until(lambda: prefix + self.end in self.log() or not self.host.alive(), self.timeout)
        return [line.split(prefix, 1)[1] for line in self.log().splitlines() if prefix in line]

    def log(self):
        return self.host.log()


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, name, ok):
        if ok:
            self.passed += 1
            print("ok   - %s" % name, flush=True)
        else:
            self.failed += 1
            print("FAIL - %s" % name, flush=True)
        return ok

    def finish(self, out):
        print("log and screenshots: %s" % out)
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 0 if self.failed == 0 else 1


def closed_cleanly(checks, host, host_leaks=1):
    """The checks every scenario ends with: rc 0, the unload line, no crash.
    host_leaks: the leaks the host itself counts in the scenario, measured
    without the module (one; two after a scene collection switch and back)."""
    rc = host.close()
    checks.check("host exited cleanly (rc %s)" % rc, rc == 0)
    checks.check("module unloaded", host.has(UNLOADED))
    leaks = host.leaks()
    checks.check("no memory leak beyond the host's own (%s of %d)" % (leaks, host_leaks),
                 leaks is not None and leaks <= host_leaks)
    return rc


class BareHost(Host):
    """The host with the companion modules alone: the module's folder removed after install."""

    def prepare(self, fresh=True):
        super().prepare(fresh)
        keep = {os.path.splitext(os.path.basename(m))[0] for m in self.companions}
        for folder in glob.glob(os.path.join(self.obs_config, "plugins", "*")):
            if os.path.basename(folder) not in keep:
                shutil.rmtree(folder)
