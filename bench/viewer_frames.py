#!/usr/bin/python3
"""world_view beside the demo, in the same run, on a virtual display: the
start-up and the frame time while the view turns. Prints Markdown tables.

    viewer_frames.py BUILD_DIR PICTURE [--rounds N] [--cores LIST] [--seconds S]

Each round, in turn (the order swapped every round), in fresh processes
pinned to the cores:
  the demo: make_map --from PICTURE (wall time), then sphere_map on that
  map, from its start to its first frame; then a drag and f, its free spin,
  whose frames are timed for S seconds;
  world_view PICTURE: from its start to its first frame (the reflection,
  made before it) and to the frame that brings the background in; then a
  flick, whose spin orbits the camera and remakes the map for each view,
  timed for S seconds.
Frames are timed by bench/swap_times.c (LD_PRELOAD), medians over rounds.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
import xsession  # noqa: E402


def swaps(path):
    with open(path) as f:
        return [float(line) for line in f if line.strip()]


def median_interval(times, since):
    times = [t for t in times if t >= since]
    return statistics.median(b - a for a, b in zip(times, times[1:])) if len(times) > 2 else float("nan")


class Runner:
    def __init__(self, x, build, picture, cores, seconds, work):
        self.x, self.build, self.picture, self.cores = x, build, os.path.abspath(picture), cores
        self.seconds, self.work = seconds, work
        self.shim = os.path.join(build, "bench", "libswap_times.so")

    def start(self, program, args, workdir, title):
        log = os.path.join(self.work, "swaps.txt")
        if os.path.exists(log):
            os.remove(log)
        self.x.env.update(LD_PRELOAD=self.shim, SWAP_TIMES=log)
        os.sched_setaffinity(0, self.cores)  # inherited by the program
        started = time.monotonic()
        try:
            program = self.x.start_demo(program, args=args, workdir=workdir, title=title)
        finally:
            os.sched_setaffinity(0, range(os.cpu_count()))
            for key in ("LD_PRELOAD", "SWAP_TIMES"):
                self.x.env.pop(key)
        return program, started, log

    def demo(self):
        workdir = tempfile.mkdtemp(dir=self.work)
        started = time.monotonic()
        subprocess.run(["taskset", "-c", ",".join(map(str, self.cores)),
                        os.path.join(self.build, "tools", "make_map"), "--quiet", "--from", self.picture,
                        os.path.join(workdir, "map.tga")], check=True)
        convert = time.monotonic() - started
        demo, started, log = self.start(os.path.join(self.build, "viewer", "sphere_map"), [], workdir,
                                        f"^{xsession.WINDOW_TITLE}$")
        first = swaps(log)[0] - started
        demo.key("r")
        demo.drag((100, 240), (400, 240))   # 3 degrees a frame once f is on
        demo.key("f")
        spinning = time.monotonic()
        time.sleep(self.seconds)
        frame = median_interval(swaps(log), spinning + 0.2)
        demo.close()
        return convert, first, frame

    def world_view(self):
        view, started, log = self.start(os.path.join(self.build, "world_view", "world_view"),
                                        [self.picture], self.work, "^world_view: ")
        view.wait_for_stable(settle=1.0)
        shown = swaps(log)
        first, background = shown[0] - started, shown[-1] - started
        left, top = view.geometry()[:2]
        words = ["mousemove", left + 100, top + 420, "mousedown", 1]
        for step in range(1, 16):
            words += ["sleep", 0.02, "mousemove", left + 100 + 8 * step, top + 420]
        self.x.xdotool(*words, "mouseup", 1)
        spinning = time.monotonic()
        time.sleep(self.seconds)
        frame = median_interval(swaps(log), spinning + 0.2)
        view.close()
        return first, background, frame


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("picture")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cores", default="10,11")
    parser.add_argument("--seconds", type=float, default=3)
    options = parser.parse_args(argv)
    cores = [int(c) for c in options.cores.split(",")]
    work = tempfile.mkdtemp(prefix="viewer-frames-")
    demo_runs, view_runs = [], []
    try:
        with xsession.XSession() as x:
            runner = Runner(x, os.path.abspath(options.build), options.picture, cores, options.seconds, work)
            for round_number in range(options.rounds):
                order = [runner.demo, runner.world_view][::1 if round_number % 2 == 0 else -1]
                for run in order:
                    (demo_runs if run == runner.demo else view_runs).append(run())
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def med(runs, i):
        return statistics.median(r[i] for r in runs)

    convert, demo_first, demo_frame = (med(demo_runs, i) for i in range(3))
    view_first, view_background, view_frame = (med(view_runs, i) for i in range(3))
    print(f"{os.path.basename(options.picture)}, cores {options.cores}, medians of {options.rounds} rounds\n")
    print("| start-up | seconds |\n|---|---|")
    print(f"| make_map --from | {convert:.3f} |")
    print(f"| the demo to its first frame | {demo_first:.3f} |")
    print(f"| the two together | {convert + demo_first:.3f} |")
    print(f"| world_view to its first frame | {view_first:.3f} ({view_first / (convert + demo_first):.2f}x) |")
    print(f"| world_view to the frame with the background | {view_background:.3f} |\n")
    print("| turning | frame time | frames a second |\n|---|---|---|")
    print(f"| the demo's free spin | {1000 * demo_frame:.1f} ms | {1 / demo_frame:.0f} |")
    print(f"| world_view orbiting (a flick's spin) | {1000 * view_frame:.1f} ms | {1 / view_frame:.0f} |")


if __name__ == "__main__":
    main(sys.argv[1:])
