#!/usr/bin/env python3
"""End-to-end: the matting filter removed from and added back to a source on
screen, 20 times, in the real host.

  filter_churn.py BUILD_DIR OUT_DIR XCLOSE [ROUNDS]

The filter is removed the way the filters dialog or a remote tool removes it
(RemoveSourceFilter), while the host renders it. Two more matting filters
below it on the demo camera make each of its frames long, so removals land
inside a frame. After each re-add (CreateSourceFilter) the new filter must
draw a frame before it is removed again. The host must survive and close
cleanly.
"""
import sys

import obs_host
from obs_host import Checks, Host, wait_until

SOURCE = "Orvane摄像头"
KIND = "r417_direct_filter_isolated_candidate"
CHURNED = "Churned matte"
FIRST_FRAME = "[r417-direct] processed frames=1 size=640x360"


def add(client, name):
    client.request("CreateSourceFilter", {"sourceName": SOURCE, "filterName": name, "filterKind": KIND,
                                          "filterSettings": {}})


def main():
    build, out, xclose = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    checks = Checks()
    host = Host(build, out, xclose)
    client = host.start()
    for name in ("Inner matte 1", "Inner matte 2"):
        add(client, name)
    drawn = removed = 0
    try:
        for _ in range(rounds):
            before = host.count(FIRST_FRAME)
            add(client, CHURNED)  # the newest filter is the outermost: it renders the two below
            if wait_until(lambda: host.count(FIRST_FRAME) > before or not host.alive(), 30) and host.alive():
                drawn += 1
            client.request("RemoveSourceFilter", {"sourceName": SOURCE, "filterName": CHURNED})
            removed += 1
        filters = [f["filterName"] for f in client.request("GetSourceFilterList", {"sourceName": SOURCE})["filters"]]
    except (OSError, ConnectionError, obs_host.obs_ws.websocket.WebSocketException) as error:
        print("connection lost after %d removals: %s" % (removed, error))
        filters = None
    checks.check("filter removed and added back %d of %d times" % (removed, rounds), removed == rounds)
    checks.check("each added filter drew a frame (%d of %d)" % (drawn, rounds), drawn == rounds)
    checks.check("the filter list is as before (%s)" % filters, filters == ["Inner matte 1", "Inner matte 2"])
    detached = host.count("filter '%s' being processed with no target!" % CHURNED)
    print("frames of a detached filter: %d" % detached)
    host.screenshot("filter_churn.png")
    obs_host.closed_cleanly(checks, host)
    return checks.finish(out)


if __name__ == "__main__":
    sys.exit(main())
