#!/usr/bin/env python3
"""Per-set tables of a keyer's figures against the peers of its modes.

    compare.py OURS.json PLATE_PEER.json KEY_PEER.json [--base OURS360.json PLATE360.json KEY360.json]

Each argument is a score.json of score.py. Plate cases are compared with the
plate peer (the plain difference key), key cases with the key peer (the
host's chroma key at its best settings). Prints, per case, SAD, Comp, band SAD
and band Comp with the SAD and Comp ratios to the peer, then per mode the
ratios of the means. With --base (the same kinds at another size) each case's
ratio is also given relative to its kind's ratio there.
"""
import argparse
import json

FIGS = ("sad", "comp", "band_sad", "band_comp")


def load(path):
    with open(path) as f:
        return json.load(f)["cases"]


def ratios(ours, plate_peer, key_peer):
    out = {}
    for name, r in ours.items():
        peer = (plate_peer if r["mode"] == "plate" else key_peer).get(name)
        if peer:
            out[name] = (r["sad"] / max(peer["sad"], 1e-9), r["comp"] / max(peer["comp"], 1e-9))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ours")
    ap.add_argument("plate_peer")
    ap.add_argument("key_peer")
    ap.add_argument("--base", nargs=3)
    args = ap.parse_args()
    ours, pp, kp = load(args.ours), load(args.plate_peer), load(args.key_peer)
    rat = ratios(ours, pp, kp)
    base = ratios(*(load(p) for p in args.base)) if args.base else {}
    head = f"{'case':10} {'SAD':>8} {'Comp':>7} {'bSAD':>7} {'bComp':>7} | {'SAD/peer':>8} {'Comp/peer':>9}"
    if base:
        head += f" | {'SADr/base':>9} {'Compr/base':>10}"
    print(head)
    print("-" * len(head))
    for name in sorted(ours):
        r = ours[name]
        line = f"{name:10} {r['sad']:8.2f} {r['comp']:7.2f} {r['band_sad']:7.2f} {r['band_comp']:7.2f}"
        if name in rat:
            line += f" | {rat[name][0]:8.2f} {rat[name][1]:9.2f}"
            if name in base:
                line += f" | {rat[name][0] / max(base[name][0], 1e-9):9.2f} {rat[name][1] / max(base[name][1], 1e-9):10.2f}"
        print(line)
    print("-" * len(head))
    for mode, peer in (("plate", pp), ("key", kp)):
        names = [n for n in ours if ours[n]["mode"] == mode and n in peer]
        if not names:
            continue
        mean = {k: sum(ours[n][k] for n in names) / len(names) for k in FIGS}
        pmean = {k: sum(peer[n][k] for n in names) / len(names) for k in FIGS}
        print(f"mean {mode:5} {mean['sad']:8.2f} {mean['comp']:7.2f} {mean['band_sad']:7.2f} {mean['band_comp']:7.2f}"
              f" | {mean['sad'] / pmean['sad']:8.2f} {mean['comp'] / pmean['comp']:9.2f}"
              f"   (peer {pmean['sad']:.2f} / {pmean['comp']:.2f})")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
