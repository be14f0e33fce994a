#!/usr/bin/python3
"""make_map beside Hugin's nona, and make_map at scale; prints Markdown tables.

    map_bench.py BUILD_DIR WORK_DIR [options]

BUILD_DIR holds the built tools/make_map, bench/make_bench_panorama and
bench/decode_picture; the generated pictures are kept in WORK_DIR/inputs
for the next run.

1. Geometry: nona remaps the 8192 x 4096 panorama to an equisolid fisheye of
   360 degrees looking backwards, turned half a turn about its axis (rows
   from the ground up, as the map stores them); both 256 maps, blurred by
   one texel, must agree inside the disc far better than any mirrored or
   flipped arrangement, or nothing is timed.
2. Beside nona: make_map and nona on the same 8192 x 4096 JPEG and PNG at
   each map size, and the decoding alone, in one interleaved run, on the
   pinned cores and on all cores: median and best seconds.
3. At scale: make_map from 8192 x 4096 and 16384 x 8192 JPEG, PNG and HDR to
   256 and 4096, and a 24576 x 12288 JPEG to 256: seconds and peak memory.

Options:
    --rounds N          rounds of the comparison with nona (default 5)
    --scale-rounds N    rounds at scale (default 2)
    --sizes LIST        map sizes beside nona (default 256,1024,4096)
    --cores LIST        the pinned cores (default 10,11)
    --pause SECONDS     idle time before each timed process beside nona, so
                        that each is a first run after a pause (default 1)
    --before MAKE_MAP   another make_map (an older build) timed in the same
                        rounds beside nona, with a table of its own
    --skip-nona, --skip-scale, --skip-huge
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageStat

FORMAT_NAMES = {"jpg": "JPEG", "png": "PNG", "hdr": "HDR"}


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--scale-rounds", type=int, default=2)
    parser.add_argument("--sizes", default="256,1024,4096")
    parser.add_argument("--cores", default="10,11")
    parser.add_argument("--pause", type=float, default=1.0)
    parser.add_argument("--before")
    parser.add_argument("--skip-nona", action="store_true")
    parser.add_argument("--skip-scale", action="store_true")
    parser.add_argument("--skip-huge", action="store_true")
    arguments = parser.parse_args(argv)
    arguments.sizes = [int(size) for size in arguments.sizes.split(",")]
    return arguments


class Run:
    """One finished process: wall seconds, peak resident MiB, status, stderr."""

    def __init__(self, seconds, peak_mib, status, error):
        self.seconds, self.peak_mib, self.status, self.error = seconds, peak_mib, status, error


def run(command, cores=None):
    if cores:
        command = ["taskset", "-c", cores] + command
    with tempfile.TemporaryFile() as error:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=error)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        error.seek(0)
        text = error.read().decode(errors="replace").strip()
    return Run(seconds, usage.ru_maxrss / 1024, process.returncode, text)


def checked(result, what):
    if result.status != 0:
        sys.exit(f"map_bench: {what} failed with status {result.status}: {result.error}")
    return result


class Tools:
    def __init__(self, build, work):
        build, work = os.path.abspath(build), os.path.abspath(work)  # nona's script names files in full
        self.make_map = os.path.join(build, "tools", "make_map")
        self.make_panorama = os.path.join(build, "bench", "make_bench_panorama")
        self.decode = os.path.join(build, "bench", "decode_picture")
        self.work = work
        self.inputs = os.path.join(work, "inputs")
        self.out = os.path.join(work, "out")
        os.makedirs(self.inputs, exist_ok=True)
        os.makedirs(self.out, exist_ok=True)

    def picture(self, width, height, extension):
        """The photo-like panorama at that size and format, made once."""
        path = os.path.join(self.inputs, f"panorama_{width}x{height}.{extension}")
        if not os.path.exists(path):
            print(f"making {os.path.basename(path)} ...", file=sys.stderr, flush=True)
            checked(run([self.make_panorama, str(width), str(height), path]), "make_bench_panorama")
        return path

    def make_map_command(self, picture, size, out=None, make_map=None):
        return [make_map or self.make_map, "--from", picture, "--size", str(size),
                out or os.path.join(self.out, "map.tga")]

    def nona_command(self, picture, size, out_prefix=None):
        width, height = Image.open(picture).size  # from the header alone
        script = os.path.join(self.out, f"sphere_{size}_{os.path.basename(picture)}.pto")
        with open(script, "w") as pto:
            # Equisolid fisheye of 360 degrees (the sphere map's radius is the
            # sine of half the angle from straight behind), looking backwards
            # (yaw 180) and turned half a turn (roll 180): rows from the
            # ground up and +x on the right, as make_map stores its map.
            pto.write(f'p f15 w{size} h{size} v360 n"TIFF c:NONE"\n'
                      "m i0\n"
                      f'i w{width} h{height} f4 v360 y180 p0 r180 n"{picture}"\n')
        return ["nona", "-o", out_prefix or os.path.join(self.out, "nona"), script]


def warm(path):
    """Reads a file once so that every timed run finds it in the page cache."""
    with open(path, "rb") as stream:
        while stream.read(1 << 24):
            pass


def disc_difference(a, b, size):
    """Mean absolute difference per channel inside 0.9 of the disc's radius."""
    mask = Image.new("L", (size, size), 0)
    inner = size * 0.05
    ImageDraw.Draw(mask).ellipse((inner, inner, size - inner, size - inner), fill=255)
    return statistics.mean(ImageStat.Stat(ImageChops.difference(a, b), mask).mean)


def check_geometry(tools, picture):
    size = 256
    map_path = os.path.join(tools.out, "geometry.tga")
    prefix = os.path.join(tools.out, "geometry_nona")
    checked(run(tools.make_map_command(picture, size, map_path)), "make_map")
    checked(run(tools.nona_command(picture, size, prefix)), "nona")
    blur = ImageFilter.GaussianBlur(1)
    ours = Image.open(map_path).convert("RGB").filter(blur)
    theirs = Image.open(prefix + ".tif").convert("RGB").filter(blur)
    arrangements = {
        "as stored": theirs,
        "mirrored left-right": theirs.transpose(Image.FLIP_LEFT_RIGHT),
        "flipped top-bottom": theirs.transpose(Image.FLIP_TOP_BOTTOM),
        "turned half a turn": theirs.transpose(Image.ROTATE_180),
    }
    differences = {name: disc_difference(ours, image, size) for name, image in arrangements.items()}
    side_by_side = Image.new("RGB", (2 * size, size))
    side_by_side.paste(Image.open(map_path).convert("RGB"), (0, 0))
    side_by_side.paste(Image.open(prefix + ".tif").convert("RGB"), (size, 0))
    side_by_side_path = os.path.join(tools.work, "geometry.png")
    side_by_side.save(side_by_side_path)
    print("### Geometry\n")
    print(f"make_map's and nona's 256 maps of the {os.path.basename(picture)}, each blurred by one texel: "
          "mean absolute difference inside 0.9 of the disc's radius, sRGB steps, with nona's map:\n")
    print("| nona's map | difference |\n|---|---:|")
    for name, difference in differences.items():
        print(f"| {name} | {difference:.2f} |")
    print(f"\n(side by side, make_map's on the left: {side_by_side_path})\n")
    others = min(value for name, value in differences.items() if name != "as stored")
    if not differences["as stored"] < 0.5 * others:
        sys.exit("map_bench: nona's map does not match make_map's geometry; nothing timed")


def median_best(runs):
    times = [r.seconds for r in runs]
    return statistics.median(times), min(times)


def seconds_text(runs):
    median, best = median_best(runs)
    return f"{median:.3f} ({best:.3f})"


def speed_table(results, pictures, settings, sizes, other, speed_heading):
    """make_map against another program's runs: medians (bests), the other's median over make_map's."""
    print(f"| picture | cores | map | make_map | {other} | {speed_heading} |\n|---|---|---:|---:|---:|---:|")
    for picture in pictures:
        name = FORMAT_NAMES[picture.rsplit(".", 1)[1]]
        for label, _ in settings:
            for size in sizes:
                ours, theirs = results[(picture, label, "make_map", size)], results[(picture, label, other, size)]
                speed = median_best(theirs)[0] / median_best(ours)[0]
                print(f"| {name} | {label} | {size} | {seconds_text(ours)} | {seconds_text(theirs)} | {speed:.2f}x |")


def beside_nona(tools, arguments):
    pictures = [tools.picture(8192, 4096, "jpg"), tools.picture(8192, 4096, "png")]
    check_geometry(tools, pictures[0])
    settings = [(f"{len(arguments.cores.split(','))} pinned ({arguments.cores})", arguments.cores),
                (f"all {os.cpu_count()}", None)]
    jobs = []  # (key, command, cores)
    for picture in pictures:
        warm(picture)
        for label, cores in settings:
            jobs.append(((picture, label, "decode", 0), [tools.decode, picture], cores))
            for size in arguments.sizes:
                jobs.append(((picture, label, "make_map", size), tools.make_map_command(picture, size), cores))
                jobs.append(((picture, label, "nona", size), tools.nona_command(picture, size), cores))
                if arguments.before:
                    jobs.append(((picture, label, "before", size),
                                 tools.make_map_command(picture, size, make_map=arguments.before), cores))
    results = {key: [] for key, _, _ in jobs}
    for round_number in range(arguments.rounds):
        print(f"round {round_number + 1} of {arguments.rounds} beside nona ...", file=sys.stderr, flush=True)
        for key, command, cores in jobs:
            time.sleep(arguments.pause)
            results[key].append(checked(run(command, cores), " ".join(command)))
    print(f"### Beside nona\n\nThe photo-like 8192 x 4096 panorama to the sphere map; seconds, median (best) "
          f"of {arguments.rounds} interleaved rounds, each process started {arguments.pause:g} s after the one "
          "before; speed is nona's median time over make_map's.\n")
    speed_table(results, pictures, settings, arguments.sizes, "nona", "make_map's speed")
    print("\nDecoding alone (make_map's decoder, nothing kept), and make_map at "
          f"{arguments.sizes[0]} against it:\n")
    print(f"| picture | cores | decoding | make_map at {arguments.sizes[0]} / decoding |\n|---|---|---:|---:|")
    for picture in pictures:
        name = FORMAT_NAMES[picture.rsplit(".", 1)[1]]
        for label, _ in settings:
            decode = results[(picture, label, "decode", 0)]
            ours = results[(picture, label, "make_map", arguments.sizes[0])]
            print(f"| {name} | {label} | {seconds_text(decode)} | "
                  f"{median_best(ours)[0] / median_best(decode)[0]:.2f}x |")
    print()
    if arguments.before:
        print(f"make_map against {arguments.before}, in the same rounds; speed is the other's median "
              "time over make_map's:\n")
        speed_table(results, pictures, settings, arguments.sizes, "before", "speed")
        print()


def at_scale(tools, arguments):
    cases = [((width, height, extension), size)
             for width, height in ((8192, 4096), (16384, 8192))
             for extension in ("jpg", "png", "hdr")
             for size in (256, 4096)]
    if not arguments.skip_huge:
        cases.append(((24576, 12288, "jpg"), 256))
    pictures = {shape: tools.picture(*shape) for shape, _ in cases}
    results = {case: [] for case in cases}
    for round_number in range(arguments.scale_rounds):
        print(f"round {round_number + 1} of {arguments.scale_rounds} at scale ...", file=sys.stderr, flush=True)
        for shape, size in cases:
            warm(pictures[shape])
            results[(shape, size)].append(run(tools.make_map_command(pictures[shape], size)))
    print(f"### At scale\n\nmake_map on all {os.cpu_count()} cores; seconds, median (best) of "
          f"{arguments.scale_rounds} rounds, and the largest peak resident memory of any round.\n")
    print("| picture | file | map | seconds | peak memory | bytes per picture pixel |\n"
          "|---|---:|---:|---:|---:|---:|")
    for (shape, size), runs in results.items():
        width, height, extension = shape
        file_mib = os.path.getsize(pictures[shape]) / 2**20
        picture = f"{width} x {height} {FORMAT_NAMES[extension]}"
        failed = [r for r in runs if r.status != 0]
        if failed:
            reason = failed[0].error.split(pictures[shape] + ": ", 1)[-1].replace("|", "/")
            print(f"| {picture} | {file_mib:.0f} MiB | {size} | refused: {reason} | "
                  f"{max(r.peak_mib for r in runs):.0f} MiB | |")
            continue
        peak = max(r.peak_mib for r in runs)
        print(f"| {picture} | {file_mib:.0f} MiB | {size} | {seconds_text(runs)} | {peak:.0f} MiB | "
              f"{peak * 2**20 / (width * height):.2f} |")
    print()


def main(argv):
    arguments = parse_arguments(argv)
    tools = Tools(arguments.build, arguments.work)
    started = time.perf_counter()
    if not arguments.skip_nona:
        beside_nona(tools, arguments)
    if not arguments.skip_scale:
        at_scale(tools, arguments)
    print(f"({time.perf_counter() - started:.0f} s in all)", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
