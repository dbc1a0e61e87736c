#!/usr/bin/env python3
"""Runs a keying filter over the matte development cases and scores it.

    run_dev.py BUILD_DIR CASES_DIR OUT_DIR [--filter chroma] [--jobs N] [--case NAME ...]

Each case gets the fixed settings of its mode (plate.json or key.json next to
this script; a missing file means the defaults) plus its own facts only:
"clean_plate_path" for plate cases, "background_mode" 2 and "key_color" for
key cases. --filter chroma runs the host's chroma_key_filter_v2 instead
(settings chroma_key.json, key colour type from the case's screen). Results go
to OUT_DIR/<case>.png; the scorer's table is printed and written as
OUT_DIR/score.json.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load_json(path):
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("cases")
    ap.add_argument("out")
    ap.add_argument("--filter", default="matting", choices=["matting", "chroma"])
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--case", action="append")
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    render = os.path.join(args.build, "bench", "matte_render")
    names = sorted(n for n in os.listdir(args.cases) if os.path.exists(os.path.join(args.cases, n, "case.json")))
    if args.case:
        names = [n for n in names if n in args.case]
    jobs = []
    for name in names:
        case_dir = os.path.join(args.cases, name)
        meta = load_json(os.path.join(case_dir, "case.json"))
        cmd = [render, "--frame", os.path.join(case_dir, "frame.png"), "--out", os.path.join(args.out, name + ".png")]
        if args.filter == "chroma":
            if meta["mode"] != "key":
                continue
            settings = load_json(os.path.join(HERE, "chroma_key.json"))
            settings["key_color_type"] = meta.get("screen") or "green"
            cmd += ["--filter-id", "chroma_key_filter_v2"]
        elif meta["mode"] == "plate":
            settings = load_json(os.path.join(HERE, "plate.json"))
            settings["clean_plate_path"] = os.path.join(case_dir, "plate.png")
        else:
            settings = load_json(os.path.join(HERE, "key.json"))
            settings["background_mode"] = 2
            settings["key_color"] = meta["key_color"]
        settings_path = os.path.join(args.out, name + ".settings.json")
        with open(settings_path, "w") as f:
            json.dump(settings, f)
        cmd += ["--settings", settings_path]
        jobs.append((name, cmd))

    env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")

    def run(job):
        name, cmd = job
        r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        return name, r.returncode, r.stderr

    failed = False
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, rc, err in pool.map(run, jobs):
            if rc != 0:
                failed = True
                sys.stderr.write(f"{name}: matte_render failed ({rc})\n{err[-2000:]}\n")
    if failed:
        return 1
    score = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(args.cases)), "score.py"), args.cases,
             args.out, "--alpha", "straight", "--allow-missing", "--json", os.path.join(args.out, "score.json")]
    return subprocess.call(score)


if __name__ == "__main__":
    sys.exit(main())
