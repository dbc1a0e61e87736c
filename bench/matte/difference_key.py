#!/usr/bin/env python3
"""The plain difference key, the plate-mode peer of the matte benchmark.

    difference_key.py CASES_DIR OUT_DIR [--t0 0.12 --t1 0.13]

alpha = smoothstep(t0, t1, |frame - plate|) on sRGB values 0..1, no
filtering, colour = the frame's. Writes OUT_DIR/<case>.png (straight RGBA)
for every case, key cases included (the screen plate stands in).
"""
import argparse
import os

import numpy as np
from PIL import Image


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cases")
    ap.add_argument("out")
    ap.add_argument("--t0", type=float, default=0.12)
    ap.add_argument("--t1", type=float, default=0.13)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in sorted(os.listdir(args.cases)):
        case = os.path.join(args.cases, name)
        if not os.path.exists(os.path.join(case, "case.json")):
            continue
        frame = np.asarray(Image.open(os.path.join(case, "frame.png")).convert("RGB"), np.float64) / 255.0
        plate = np.asarray(Image.open(os.path.join(case, "plate.png")).convert("RGB"), np.float64) / 255.0
        d = np.sqrt(((frame - plate) ** 2).sum(axis=2))
        t = np.clip((d - args.t0) / (args.t1 - args.t0), 0.0, 1.0)
        a = t * t * (3.0 - 2.0 * t)
        rgba = np.dstack([frame, a])
        Image.fromarray(np.round(rgba * 255.0).astype(np.uint8), "RGBA").save(os.path.join(args.out, name + ".png"))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
