#!/usr/bin/env python3
"""Frames the real host renders: the demo job against the host's own chain.

  /usr/bin/python3 bench/host_frames.py BUILD_DIR OUT_DIR XCLOSE [--seconds 20] [--rounds 2]

(the system python, which has python3-websocket, as the e2e tests use).

Starts the real OBS Studio (tests/e2e/obs_host.py) on $DISPLAY with a
1920x1080 / 30 fps canvas and two scenes playing the same clip, the demo clip
scaled to 1080p:
  job   the demo camera in test-video mode, keyed against its clean plate and
        composed over a still image by its matting filter;
  host  a media source with the host's chroma key over a colour source.
The scenes take turns on the program output in alternating rounds. Over each
round it reads obs-websocket's GetStats (renderTotalFrames is
obs_get_total_frames, which counts every frame interval including the lagged
ones, renderSkippedFrames obs_get_lagged_frames; the output counters are the
raw video output's) and prints, per chain, the frame intervals, the lagged and
the rendered frames (intervals minus lagged), the rendered fps and the job's
share of the host chain's rendered frames. It keeps a full-size screenshot of the job scene and a crop of the
figure in OUT_DIR. It prints figures only and checks nothing.
"""
import argparse
import base64
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import obs_host  # noqa: E402
import demo_collection as demo  # noqa: E402  (put on the path by obs_host)

WIDTH, HEIGHT, FPS = 1920, 1080, 30
CLIP = "demo_person_1080.mkv"
PLATE = "clean_plate_1080.png"
PICTURE = "background_1080.png"
JOB_SCENE = "job 1080"
HOST_SCENE = "host chain 1080"


def make_media(media):
    """The demo clip scaled to the canvas, its clean plate taken as the demo
    takes it (a frame before the figure walks in) and an opaque picture."""
    demo.ffmpeg(["-i", os.path.join(media, demo.CLIP), "-vf", "scale=%d:%d:flags=bicubic" % (WIDTH, HEIGHT),
                 "-c:v", "ffv1", "-level", "3", "-slices", "24", "-pix_fmt", "bgr0", os.path.join(media, CLIP)])
    demo.ffmpeg(["-ss", "0.2", "-i", os.path.join(media, CLIP), "-frames:v", "1", "-pix_fmt", "rgb24",
                 os.path.join(media, PLATE)])
    r, g, b = demo.NEW_BACKGROUND_RGB
    demo.ffmpeg(["-f", "lavfi", "-i", "color=c=black:s=%dx%d,format=rgb24,geq=r='%d+X/40':g='%d+Y/30':b=%d"
                 % (WIDTH, HEIGHT, r, g, b), "-frames:v", "1", os.path.join(media, PICTURE)])


def item(name, id_):
    return {"name": name, "id": id_, "visible": True, "locked": False, "pos": {"x": 0, "y": 0},
            "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0, "rot": 0}


def write_collection(config, media):
    settings = demo.camera_settings(media)
    settings["video_file"] = os.path.join(media, CLIP)
    settings["matting_settings"].update(clean_plate_path=os.path.join(media, PLATE), background08_kind=2,
                                        background08_file=os.path.join(media, PICTURE))
    camera = demo.source("o_camera08", "Orvane摄像头", settings)
    colour = demo.source("color_source_v3", "host colour",
                         {"color": demo.abgr(demo.NEW_BACKGROUND_RGB), "width": WIDTH, "height": HEIGHT})
    key = demo.flt("chroma_key_filter_v2", "host key", {"key_color_type": "custom",
                                                        "key_color": demo.abgr(demo.WALL_RGB)})
    media_source = demo.source("ffmpeg_source", "host media",
                               {"is_local_file": True, "local_file": os.path.join(media, CLIP), "looping": True},
                               [key])
    media_source["muted"] = True
    job = demo.source("scene", JOB_SCENE, {"id_counter": 1, "items": [item(camera["name"], 1)]})
    host = demo.source("scene", HOST_SCENE, {"id_counter": 2, "items": [item(colour["name"], 1),
                                                                         item(media_source["name"], 2)]})
    collection = {"name": demo.COLLECTION, "current_scene": JOB_SCENE, "current_program_scene": JOB_SCENE,
                  "scene_order": [{"name": JOB_SCENE}, {"name": HOST_SCENE}], "groups": [], "transitions": [],
                  "current_transition": "Fade", "transition_duration": 300,
                  "sources": [camera, colour, media_source, job, host]}
    demo.write(os.path.join(config, "basic", "scenes", "Orvane_Demo.json"),
               json.dumps(collection, ensure_ascii=False, indent=1))
    demo.write(os.path.join(config, "basic", "profiles", "Orvane", "basic.ini"),
               "[General]\nName=Orvane\n\n[Video]\nBaseCX=%d\nBaseCY=%d\nOutputCX=%d\nOutputCY=%d\n"
               "FPSType=0\nFPSCommon=%d\n" % (WIDTH, HEIGHT, WIDTH, HEIGHT, FPS))


COUNTERS = ("renderTotalFrames", "renderSkippedFrames", "outputTotalFrames", "outputSkippedFrames")


def measure(client, scene, seconds, settle):
    client.request("SetCurrentProgramScene", {"sceneName": scene})
    time.sleep(settle)
    before, start = client.request("GetStats"), time.monotonic()
    time.sleep(seconds)
    after, end = client.request("GetStats"), time.monotonic()
    counts = {k: after[k] - before[k] for k in COUNTERS}
    counts["rendered"] = counts["renderTotalFrames"] - counts["renderSkippedFrames"]
    counts["seconds"] = end - start
    counts["averageFrameRenderTime"] = after["averageFrameRenderTime"]
    return counts


def uptime():
    return subprocess.run(["uptime"], stdout=subprocess.PIPE, text=True).stdout.strip()


def screenshots(client, out):
    """The job scene at full size, and a crop around the figure (its shirt
    found by colour) from above the hair to below the shoes."""
    data = client.request("GetSourceScreenshot", {"sourceName": JOB_SCENE, "imageFormat": "png",
                                                  "imageWidth": WIDTH, "imageHeight": HEIGHT})["imageData"]
    full = os.path.join(out, "host_frames_job_1080.png")
    with open(full, "wb") as f:
        f.write(base64.b64decode(data.split(",", 1)[1]))
    colour = "#%02x%02x%02x" % demo.SHIRT_RGB
    box = subprocess.run(["convert", full, "-fuzz", "8%", "-fill", "black", "+opaque", colour, "-trim",
                          "-format", "%w %h %X %Y", "info:"], stdout=subprocess.PIPE, text=True).stdout.split()
    try:
        w, h, x, y = (int(v) for v in box)
    except ValueError:
        return full, None
    # The figure is 140x300 in the 640x360 demo (shirt from 8 to 132 across,
    # 72 to 205 down): three times that at 1080p.
    left, top = max(0, x - 40), max(0, y - 90 * 3)
    crop = os.path.join(out, "host_frames_job_1080_figure.png")
    subprocess.run(["convert", full, "-crop", "%dx%d+%d+%d" % (w + 80, 320 * 3, left, top), "+repage", crop])
    return full, crop


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("out")
    ap.add_argument("xclose")
    ap.add_argument("--seconds", type=float, default=20.0, help="measured seconds per chain")
    ap.add_argument("--rounds", type=int, default=4)
    ap.add_argument("--settle", type=float, default=3.0, help="seconds after a scene change before counting")
    args = ap.parse_args()

    host = obs_host.Host(args.build, args.out, args.xclose)
    host.prepare()
    media = os.path.join(host.obs_config, demo.MEDIA_DIR)
    make_media(media)
    write_collection(host.obs_config, media)
    client = host.start(fresh=False)
    try:
        video = client.request("GetVideoSettings")
        print("canvas %dx%d fps %.2f" % (video["baseWidth"], video["baseHeight"],
                                         video["fpsNumerator"] / video["fpsDenominator"]))
        time.sleep(args.settle)
        print("load_before %s" % uptime())
        totals = {JOB_SCENE: {}, HOST_SCENE: {}}
        for r in range(args.rounds):
            for scene in (JOB_SCENE, HOST_SCENE):
                c = measure(client, scene, args.seconds / args.rounds, args.settle)
                print("round %d %-16s intervals %d lagged %d rendered %d output %d skipped %d in %.2f s "
                      "(avg render %.2f ms)" % (r, scene, c["renderTotalFrames"], c["renderSkippedFrames"],
                                                c["rendered"], c["outputTotalFrames"], c["outputSkippedFrames"],
                                                c["seconds"], c["averageFrameRenderTime"]), flush=True)
                for k in COUNTERS + ("rendered", "seconds"):
                    totals[scene][k] = totals[scene].get(k, 0) + c[k]
        print("load_after %s" % uptime())
        fps = {}
        for scene, name in ((JOB_SCENE, "job"), (HOST_SCENE, "host_chain")):
            t = totals[scene]
            fps[name] = t["rendered"] / t["seconds"]
            print("%s_intervals %d %s_lagged %d %s_rendered %d %s_output %d %s_output_skipped %d %s_seconds %.2f "
                  "%s_rendered_fps %.2f" % (name, t["renderTotalFrames"], name, t["renderSkippedFrames"], name,
                                            t["rendered"], name, t["outputTotalFrames"], name,
                                            t["outputSkippedFrames"], name, t["seconds"], name, fps[name]))
        if fps["host_chain"] > 0:
            print("job_vs_host_chain_rendered_ratio %.3f" % (fps["job"] / fps["host_chain"]))
        client.request("SetCurrentProgramScene", {"sceneName": JOB_SCENE})
        time.sleep(args.settle)
        full, crop = screenshots(client, host.out)
        print("screenshot %s" % full)
        print("figure_crop %s" % crop)
    finally:
        rc = host.close()
        print("host_rc %s" % rc)


if __name__ == "__main__":
    main()
