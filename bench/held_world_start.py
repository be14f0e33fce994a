#!/usr/bin/python3
"""The viewer's start-up beside make_map's, in fresh processes; prints a Markdown table.

    held_world_start.py BUILD_DIR PICTURE [--rounds N] [--cores LIST] [--pause S]

In each round, in turn (the order turned by one place each round):
make_map --from PICTURE at 256; held_world_start PICTURE (load and the
first map); held_world_start PICTURE 4096 (the same and the background's
panorama 4096 wide). Each process is pinned to the cores, started after a
pause; wall seconds and peak resident memory, medians over the rounds.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, cores):
    start = time.perf_counter()
    process = subprocess.Popen(["taskset", "-c", cores] + command, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed: {error}")
    return seconds, usage.ru_maxrss / 1024


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("picture")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cores", default="10,11")
    parser.add_argument("--pause", type=float, default=1.0)
    arguments = parser.parse_args(argv)
    with tempfile.TemporaryDirectory() as scratch:
        commands = {
            "make_map --from": [os.path.join(arguments.build, "tools/make_map"), "--quiet", "--from",
                                arguments.picture, os.path.join(scratch, "map.tga")],
            "load + first map": [os.path.join(arguments.build, "bench/held_world_start"), arguments.picture],
            "load + first map + panorama 4096": [os.path.join(arguments.build, "bench/held_world_start"),
                                                 arguments.picture, "4096"],
        }
        names = list(commands)
        runs = {name: [] for name in names}
        for round_ in range(arguments.rounds):
            order = names[round_ % len(names):] + names[:round_ % len(names)]
            for name in order:
                time.sleep(arguments.pause)
                runs[name].append(run(commands[name], arguments.cores))
    base = statistics.median(seconds for seconds, _ in runs[names[0]])
    print(f"Fresh processes on cores {arguments.cores}, {arguments.rounds} rounds; medians.\n")
    print("| what | seconds | over make_map | peak memory MiB |")
    print("|---|--:|--:|--:|")
    for name in names:
        seconds = statistics.median(s for s, _ in runs[name])
        peak = statistics.median(m for _, m in runs[name])
        print(f"| {name} | {seconds:.3f} | {seconds / base:.2f}x | {peak:.0f} |")


if __name__ == "__main__":
    main(sys.argv[1:])
