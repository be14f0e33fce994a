#!/usr/bin/python3
"""Times Pillow's decoding of TGA files in this process, the way a Python
program reads a picture: Image.open(path).load().

    pillow_bench.py REPETITIONS MIN_SECONDS PATH...
    pillow_bench.py --once PATH

For each path prints one line "PATH<TAB>SECONDS": the median over the
repetitions of the time per decode, each repetition decoding until it has
taken at least MIN_SECONDS; "PATH<TAB>-" when Pillow cannot decode it.
With --once, decodes PATH once (the first decode of a fresh process, with
Pillow's plugins loaded beforehand, untimed) and prints the seconds it took.
"""
import statistics
import sys
import time

from PIL import Image


def decode(path):
    with Image.open(path) as image:
        image.load()


def median_seconds(path, repetitions, min_seconds):
    decode(path)  # the first decode loads the plugin and warms the caches
    times = []
    for _ in range(repetitions):
        count = 0
        start = time.perf_counter()
        while True:
            decode(path)
            count += 1
            elapsed = time.perf_counter() - start
            if elapsed >= min_seconds:
                break
        times.append(elapsed / count)
    return statistics.median(times)


def main(argv):
    if len(argv) == 3 and argv[1] == "--once":
        Image.init()
        start = time.perf_counter()
        decode(argv[2])
        sys.stdout.write("%.9f\n" % (time.perf_counter() - start))
        return 0
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    repetitions, min_seconds = int(argv[1]), float(argv[2])
    for path in argv[3:]:
        try:
            seconds = "%.9f" % median_seconds(path, repetitions, min_seconds)
        except Exception:  # an input Pillow cannot decode gets no figure
            seconds = "-"
        sys.stdout.write("%s\t%s\n" % (path, seconds))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
