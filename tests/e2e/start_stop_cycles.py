#!/usr/bin/env python3
"""Starts and closes the real host with the demo collection again and again.

  start_stop_cycles.py BUILD_DIR OUT_DIR XCLOSE [CYCLES]

The first start is on a fresh HOME; every later one starts on what the
previous run saved. A cycle is clean when the demo camera's matting filter
draws frames, the host answers obs-websocket, exits with rc 0 after its window
is closed, the module logged its unload line and the host counts no memory leak
beyond its own one. Prints one line per cycle and the figure "N/M clean"; exit
0 when all were clean. About 1 to 3 s a cycle.
"""
import sys
import time

from obs_host import LOADED, UNLOADED, Host, wait_until

CAMERA_FRAME = "[r417-direct] processed frames=1 size=640x360"  # the demo camera's matting drew a frame


def main():
    build, out, xclose = sys.argv[1:4]
    cycles = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    host = Host(build, out, xclose)
    clean = 0
    for n in range(1, cycles + 1):
        started = time.monotonic()
        try:
            client = host.start(fresh=n == 1, log_name="obs-%02d.out" % n)
            inputs = [i["inputName"] for i in client.request("GetInputList")["inputs"]]
            answered = "Orvane摄像头" in inputs and wait_until(lambda: host.has(CAMERA_FRAME), 30)
        except RuntimeError as error:
            print("cycle %d: the host did not start: %s" % (n, error), flush=True)
            answered = False
        rc = host.close()
        leaks = host.leaks()
        ok = answered and rc == 0 and host.has(LOADED) and host.has(UNLOADED) and leaks is not None and leaks <= 1
        clean += ok
        print("cycle %2d: %s (rc %s, loaded %s, unloaded %s, leaks %s, %.1f s)" % (
            n, "clean" if ok else "NOT CLEAN", rc, host.has(LOADED), host.has(UNLOADED), leaks,
            time.monotonic() - started), flush=True)
    print("%d/%d clean start/stop cycles" % (clean, cycles))
    return 0 if clean == cycles else 1


if __name__ == "__main__":
    sys.exit(main())
