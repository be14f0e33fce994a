#!/usr/bin/python3
"""Measures the demo from outside, on a virtual display:

    measure.py SPHERE_MAP MAKE_MAP

prints the time from start to the first frame, and the frames per second
of free spin. A drag of 150 px sets the spin to one degree per frame, so
one whole turn takes 360 frames: the time until the window shows the
starting picture again gives the rate.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import mean_difference  # noqa: E402


def turn_period(demo, turns=3):
    """Seconds per whole turn: the times at which the window comes back
    closest to the picture it showed at the start of the measurement."""
    reference = demo.grab()
    start = time.monotonic()
    times, away, best, largest = [], False, None, 0.0
    while len(times) < turns:
        difference = mean_difference(demo.grab(), reference)
        now = time.monotonic()
        largest = max(largest, difference)
        if difference > 0.5 * largest:
            if away and best is not None:
                times.append(best[1])
                best = None
            away = True
        elif away and difference < 0.25 * largest and (best is None or difference < best[0]):
            best = (difference, now)
        if now - start > 120:
            raise xsession.Timeout("no whole turn within 120 s")
    periods = [b - a for a, b in zip([start] + times, times)]
    return statistics.median(periods)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    program, make_map = argv
    with xsession.XSession() as x:
        starts = []
        for _ in range(3):
            demo = x.start_demo(program, make_map=make_map)
            starts.append(demo.first_frame_at - demo.started)
            demo.close()
        print(f"start to first frame: {statistics.median(starts) * 1000:.0f} ms "
              f"(median of {len(starts)})")
        demo = x.start_demo(program, make_map=make_map)
        demo.wait_for_stable()
        demo.drag((170, 400), (320, 400))
        demo.key("f")
        demo.wait_for_change(demo.last_frame)
        period = turn_period(demo)
        print(f"free spin: {360 / period:.0f} frames per second ({period:.2f} s per turn)")


if __name__ == "__main__":
    main(sys.argv[1:])
