#!/usr/bin/env python3
"""Temporal stability of the live matte: mean frame-to-frame alpha change.

    temporal.py BUILD_DIR CASE_DIR [CASE_DIR ...] [--frames 8] [--step 2] [--out DIR] [--each]

For each case a clip is made from its ground truth: a fixed scene (the plate,
its own noise taken out by a small blur) with the person moved by --step px
per frame, formed in linear light as the cases are, and fresh sensor noise per
frame of the spread measured from the case (per channel: the spread of frame
minus plate where the true alpha is 0, the extreme 1 % on each side left out,
over the square root of 2). The keyer runs on every frame with the fixed
settings of the case's mode (plate.json / key.json, as run_dev.py uses them),
one filter over the whole clip in order, as a live source feeds it (--each:
every frame in a filter of its own, no history).
Printed per case and over all: the mean |alpha(t+1) - alpha(t)| in 8-bit
levels over the pixels that stay background (true alpha 0 in both frames) and
over those that stay person (true alpha 1 in both), and the mean |alpha - true
alpha| over every pixel of the frames after the first (8-bit levels): a steadier
matte is better only where it is not more wrong.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def s2l(x):
    return np.where(x <= 0.04045, x / 12.92, ((x + 0.055) / 1.055) ** 2.4)


def l2s(x):
    x = np.clip(x, 0.0, 1.0)
    return np.where(x <= 0.0031308, x * 12.92, 1.055 * np.power(x, 1 / 2.4) - 0.055)


def blur(img):
    # 3x3 binomial, edges clamped
    p = np.pad(img, ((1, 1), (1, 1), (0, 0)), mode="edge")
    k = np.array([1.0, 2.0, 1.0]) / 4.0
    h = p[:, :-2] * k[0] + p[:, 1:-1] * k[1] + p[:, 2:] * k[2]
    return h[:-2] * k[0] + h[1:-1] * k[1] + h[2:] * k[2]


def load(path, mode="RGB"):
    return np.asarray(Image.open(path).convert(mode), np.float64) / 255.0


def shift(a, dx):
    out = np.zeros_like(a)
    if dx >= 0:
        out[:, dx:] = a[:, : a.shape[1] - dx]
    else:
        out[:, :dx] = a[:, -dx:]
    return out


def settings_for(case_dir, meta):
    if meta["mode"] == "plate":
        path = os.path.join(HERE, "plate.json")
        s = json.load(open(path)) if os.path.exists(path) else {}
        s["clean_plate_path"] = os.path.join(case_dir, "plate.png")
    else:
        path = os.path.join(HERE, "key.json")
        s = json.load(open(path)) if os.path.exists(path) else {}
        s["background_mode"] = 2
        s["key_color"] = meta["key_color"]
    return s


def render(build, pairs, settings, each, work, name):
    exe = os.path.join(build, "bench", "matte_render")
    env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
    if each:
        cmds = [[exe, "--frame", f, "--settings", settings, "--out", o] for f, o in pairs]
    else:
        clip = os.path.join(work, name + ".clip")
        with open(clip, "w") as f:
            f.writelines(f"{a}\t{b}\n" for a, b in pairs)
        cmds = [[exe, "--clip", clip, "--settings", settings]]
    for cmd in cmds:
        r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.stderr.write(r.stderr[-2000:])
            raise SystemExit(f"{name}: matte_render failed")


def run_case(build, case_dir, frames, step, work, rng, each):
    meta = json.load(open(os.path.join(case_dir, "case.json")))
    plate = load(os.path.join(case_dir, "plate.png"))
    fg = load(os.path.join(case_dir, "fg.png"))
    alpha = load(os.path.join(case_dir, "alpha.png"), "L")
    scene = blur(plate)
    # The camera's noise, measured: frame and plate are two captures of the
    # room, so where the true alpha is 0 their difference is the noise of both
    # (robust spread, drift taken out by the median).
    frame = load(os.path.join(case_dir, "frame.png"))
    diff = (frame - plate)[alpha == 0]
    diff -= np.median(diff, axis=0)
    lo, hi = np.percentile(diff, [1, 99], axis=0)
    sigma = np.array([diff[(diff[:, c] >= lo[c]) & (diff[:, c] <= hi[c]), c].std() for c in range(3)]) / np.sqrt(2.0)
    settings = os.path.join(work, meta["name"] + ".settings.json")
    json.dump(settings_for(case_dir, meta), open(settings, "w"))
    results, truths, pairs = [], [], []
    for i in range(frames):
        dx = i * step
        a = shift(alpha, dx)[..., None]
        f = shift(fg, dx)
        lin = a * s2l(f) + (1.0 - a) * s2l(scene)
        enc = l2s(lin) + rng.normal(0.0, 1.0, lin.shape) * sigma
        frame = os.path.join(work, f"{meta['name']}_{i}.png")
        Image.fromarray(np.round(np.clip(enc, 0, 1) * 255).astype(np.uint8), "RGB").save(frame)
        pairs.append((frame, os.path.join(work, f"{meta['name']}_{i}_out.png")))
        truths.append(a[..., 0])
    render(build, pairs, settings, each, work, meta["name"])
    results = [load(out, "RGBA")[..., 3] for _, out in pairs]
    err = [np.abs(results[i] - truths[i]).mean() * 255.0 for i in range(1, frames)]
    bg_d, fg_d = [], []
    for i in range(frames - 1):
        d = np.abs(results[i + 1] - results[i]) * 255.0
        stay_bg = (truths[i] == 0) & (truths[i + 1] == 0)
        stay_fg = (truths[i] == 1) & (truths[i + 1] == 1)
        bg_d.append(d[stay_bg].mean())
        fg_d.append(d[stay_fg].mean())
    return meta["name"], float(np.mean(bg_d)), float(np.mean(fg_d)), float(np.mean(err)), sigma * 255.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("cases", nargs="+")
    ap.add_argument("--frames", type=int, default=8)
    ap.add_argument("--step", type=int, default=2)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--out")
    ap.add_argument("--each", action="store_true")
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    work = args.out or tempfile.mkdtemp(prefix="temporal-")
    os.makedirs(work, exist_ok=True)
    print(f"{'case':10} {'stay bg':>8} {'stay person':>11} {'clip error':>10}   "
          "(mean |da| per frame and mean |a - true a|, 8-bit levels; noise sigma)")
    rows = []
    for case in args.cases:
        name, b, f, e, sigma = run_case(args.build, case, args.frames, args.step, work, rng, args.each)
        rows.append((b, f, e))
        print(f"{name:10} {b:8.3f} {f:11.3f} {e:10.3f}   sigma {sigma[0]:.2f} {sigma[1]:.2f} {sigma[2]:.2f}")
    means = [np.mean([r[k] for r in rows]) for k in range(3)]
    print(f"{'mean':10} {means[0]:8.3f} {means[1]:11.3f} {means[2]:10.3f}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
