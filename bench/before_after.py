#!/usr/bin/python3
"""Our reader before and after a change, in one run, on the same files:

    before_after.py OLD_BENCH NEW_BENCH [--rounds=N] [--pause=S] [--loops=M]

OLD_BENCH and NEW_BENCH are two builds of tga_bench (bench/run.sh builds
one; bench/before_after.sh builds both). NEW_BENCH writes the inputs; then

- the first decode: one decode per fresh process, S seconds apart (2), N
  rounds (6), in each round every input opened both ways by the old reader,
  the new one and stb_image, and the 256 x 256 maps by Pillow, in an order
  turned by one place each round; beside them the floor's first part, a
  fresh block of the picture's size with each page written once, and the
  same block made ready in one call first;
- the loop: the two benchmarks alternately, M times each (3), 5 repetitions
  a run; best and median over all the repetitions, Pillow's median beside;
  and the new one with malloc keeping freed memory (--keep-freed-memory),
  so that its decodes write into pages already faulted in: the decode alone.

The floor of a first decode is its fresh pages, the cheaper of the two
ways, plus the decode alone.

Prints both tables in Markdown.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PILLOW = [sys.executable, os.path.join(HERE, "pillow_bench.py")]

INPUTS = [
    "photo 32-bit rle",
    "photo 24-bit plain",
    "photo 32-bit plain",
    "demo map 256x256 32-bit rle",
    "demo map 256x256 32-bit plain",
]
MODES = ["fopen", "loader"]


def file_name(name):
    return name.replace(" ", "_") + ".tga"


def is_map(name):
    return name.startswith("demo map")


def once(command):
    """Seconds printed by a fresh process, or None when it failed."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        return float(done.stdout.split()[0]) if done.returncode == 0 else None
    except (IndexError, ValueError):
        return None


def first_decode_jobs(old, new, folder):
    """(input, column, command) for every fresh process of one round."""
    jobs = []
    for name in INPUTS:
        path = os.path.join(folder, file_name(name))
        for mode in MODES:
            jobs.append((name, mode, "before", [old, "--decode-once", "ours", mode, path]))
            jobs.append((name, mode, "after", [new, "--decode-once", "ours", mode, path]))
            jobs.append((name, mode, "stb_image", [new, "--decode-once", "stb", mode, path]))
        jobs.append((name, None, "pages", [new, "--decode-once", "pages", "fopen", path]))
        jobs.append((name, None, "populate", [new, "--decode-once", "populate", "fopen", path]))
        if is_map(name):
            jobs.append((name, None, "Pillow", PILLOW + ["--once", path]))
    return jobs


def run_first_decodes(old, new, folder, rounds, pause):
    jobs = first_decode_jobs(old, new, folder)
    seconds = {}
    for r in range(rounds):
        # Jobs of one input together, their order turned each round.
        for name in INPUTS:
            mine = [j for j in jobs if j[0] == name]
            shift = r % len(mine)
            for name_, mode, column, command in mine[shift:] + mine[:shift]:
                time.sleep(pause)
                value = once(command)
                if value is not None:
                    seconds.setdefault((name_, mode, column), []).append(value)
        sys.stderr.write("first decode: round %d of %d\n" % (r + 1, rounds))
    return seconds


def run_loop(binary, out, with_stb, extra=()):
    readers = "ours|stb_image" if with_stb else "ours"
    pattern = "^(%s)/(%s)/" % ("|".join(INPUTS), readers)
    subprocess.run([binary, "--first-decode-rounds=0", "--no-pillow", *extra,
                    "--benchmark_filter=" + pattern, "--benchmark_repetitions=5",
                    "--benchmark_min_time=0.1", "--benchmark_out=" + out,
                    "--benchmark_out_format=json"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        runs = json.load(f)["benchmarks"]
    per = {}
    for run in runs:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        name, reader, mode = run["run_name"].split("/")[:3]
        per.setdefault((name, mode, reader), []).append(run["real_time"] / 1e3)  # ms -> s
    return per


def run_loops(old, new, loops, folder):
    seconds = {}
    for k in range(loops):
        for label, binary, extra in (("before", old, ()), ("after", new, ()),
                                     ("warm", new, ("--keep-freed-memory",))):
            got = run_loop(binary, os.path.join(folder, "loop.json"), label == "after", extra)
            for (name, mode, reader), values in got.items():
                column = label if reader == "ours" else reader
                seconds.setdefault((name, mode, column), []).extend(values)
        sys.stderr.write("loop: run %d of %d\n" % (k + 1, loops))
    paths = [os.path.join(folder, file_name(n)) for n in INPUTS]
    done = subprocess.run(PILLOW + ["5", "0.2"] + paths, stdout=subprocess.PIPE, text=True)
    for line in done.stdout.splitlines():
        path, figure = line.split("\t")
        if figure != "-":
            name = INPUTS[paths.index(path)]
            for mode in MODES:
                seconds[(name, mode, "Pillow")] = [float(figure)]
    return seconds


def ms(values, how=statistics.median):
    return "%.3f" % (how(values) * 1e3) if values else "-"


def ratio(a, b):
    return "%.2fx" % (statistics.median(a) / statistics.median(b)) if a and b else "-"


def print_tables(first, loop):
    print("\nThe first decode: medians of the decode call (ms), runs in brackets; floor ="
          " fresh pages (the cheaper way) + the decode alone (the loop in memory already"
          " faulted in).\n")
    print("| input | opened by | before | after | stb_image | Pillow | after/floor"
          " | stb_image/after | Pillow/after |")
    print("|---|---|--:|--:|--:|--:|--:|--:|--:|")
    for name in INPUTS:
        for mode in MODES:
            b = first.get((name, mode, "before"), [])
            a = first.get((name, mode, "after"), [])
            s = first.get((name, mode, "stb_image"), [])
            p = first.get((name, None, "Pillow"), [])
            fresh = [statistics.median(first[(name, None, kind)]) for kind in ("pages", "populate")
                     if first.get((name, None, kind))]
            looped = loop.get((name, mode, "warm"), [])
            floor = "-"
            if a and fresh and looped:
                floor = "%.2fx" % (statistics.median(a) / (min(fresh) + statistics.median(looped)))
            print("| %s | %s | %s (%d) | %s (%d) | %s (%d) | %s | %s | %s | %s |" % (
                name, mode, ms(b), len(b), ms(a), len(a), ms(s), len(s), ms(p), floor,
                ratio(s, a), ratio(p, a)))
    print("\nFresh pages alone, a block the picture's size, median ms: written a page at a"
          " time, and made ready in one call first (MADV_POPULATE_WRITE):\n")
    print("| input | one write a page | one call first |")
    print("|---|--:|--:|")
    for n in INPUTS:
        print("| %s | %s (%d) | %s (%d) |" % (
            n, ms(first.get((n, None, "pages"), [])), len(first.get((n, None, "pages"), [])),
            ms(first.get((n, None, "populate"), [])), len(first.get((n, None, "populate"), []))))
    print("\nThe loop: ms per decode, best and median over every repetition; Pillow's median.\n")
    print("| input | opened by | before best | before median | after best | after median"
          " | after median/best | decode alone median | stb_image median | Pillow median"
          " | after/Pillow |")
    print("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
    for name in INPUTS:
        for mode in MODES:
            b = loop.get((name, mode, "before"), [])
            a = loop.get((name, mode, "after"), [])
            s = loop.get((name, mode, "stb_image"), [])
            p = loop.get((name, mode, "Pillow"), [])
            w = loop.get((name, mode, "warm"), [])
            spread = "%.2f" % (statistics.median(a) / min(a)) if a else "-"
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                name, mode, ms(b, min), ms(b), ms(a, min), ms(a), spread, ms(w), ms(s), ms(p),
                ratio(p, a)))


def main(argv):
    options = {"rounds": 6, "pause": 2.0, "loops": 3}
    positional = []
    for a in argv[1:]:
        if a.startswith("--") and "=" in a and a[2:a.index("=")] in options:
            key = a[2:a.index("=")]
            options[key] = type(options[key])(a[a.index("=") + 1:])
        else:
            positional.append(a)
    if len(positional) != 2:
        sys.stderr.write(__doc__)
        return 2
    old, new = (os.path.abspath(p) for p in positional)
    with tempfile.TemporaryDirectory(prefix="tga_before_after.") as folder:
        subprocess.run([new, "--write-inputs=" + folder], stdout=subprocess.DEVNULL, check=True)
        first = run_first_decodes(old, new, folder, options["rounds"], options["pause"]) \
            if options["rounds"] > 0 else {}
        loop = run_loops(old, new, options["loops"], folder)
    print_tables(first, loop)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
