#!/usr/bin/env python3
"""run.sh's arguments: which words reach make_map, which the demo and which
world_view.

    run_sh_test.py RUN_SH

copies RUN_SH into a scratch tree where install-deps.sh, cmake, make_map
and the demo are stand-ins that record their arguments and working
directory, then runs it from another folder with a display set, so that it
ends by starting the (stand-in) demo.
"""
import os
import stat
import subprocess
import sys
import tempfile

RECORDER = """#!/bin/sh
{ printf '%s\\n' "$PWD"; for word in "$@"; do printf '[%s]' "$word"; done; echo; } >>"$RECORD/{name}"
"""


USAGE = ("usage: ./run.sh [--view PICTURE... | --map PICTURE|FACE1 ... FACE6|FOLDER [make_map options] [--]]"
         " [GLUT options]\n")


def stand_in(path, name):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(RECORDER.replace("{name}", name))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def run(script, args):
    """Runs run.sh from a folder of the user's; what each stand-in got."""
    with tempfile.TemporaryDirectory() as scratch:
        tree, user, record, bin_dir = (os.path.join(scratch, d) for d in ("tree", "user", "record", "bin"))
        for d in (tree, user, record):
            os.makedirs(d)
        with open(script) as f, open(os.path.join(tree, "run.sh"), "w") as out:
            out.write(f.read())
        os.chmod(os.path.join(tree, "run.sh"), 0o755)
        stand_in(os.path.join(tree, "tools/install-deps.sh"), "install-deps")
        stand_in(os.path.join(tree, "build/tools/make_map"), "make_map")
        stand_in(os.path.join(tree, "build/viewer/sphere_map"), "sphere_map")
        stand_in(os.path.join(tree, "build/world_view/world_view"), "world_view")
        stand_in(os.path.join(bin_dir, "cmake"), "cmake")
        env = dict(os.environ, RECORD=record, DISPLAY=":99", PATH=bin_dir + ":" + os.environ["PATH"])
        result = subprocess.run([os.path.join(tree, "run.sh"), *args], cwd=user, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        got = {}
        for name in os.listdir(record):
            with open(os.path.join(record, name)) as f:
                lines = f.read().splitlines()
            got[name] = [(where.replace(tree, "TREE").replace(user, "USER"),
                          words.replace(tree, "TREE").replace(user, "USER"))
                         for where, words in zip(lines[::2], lines[1::2])]
        return result.returncode, result.stderr.decode(), got


CASES = [
    # arguments, make_map's (folder, words), the demo's (folder, words)
    ([], ("TREE", "[run/map.tga]"), ("TREE/run", "")),
    (["-geometry", "320x240", "--map"], ("TREE", "[run/map.tga]"),
     ("TREE/run", "[-geometry][320x240][--map]")),
    (["--map", "sky.hdr"], ("USER", "[--output=TREE/run/map.tga][--from=sky.hdr]"), ("TREE/run", "")),
    (["--map", "sky.hdr", "--exposure", "2", "-p", "angular"],
     ("USER", "[--output=TREE/run/map.tga][--from=sky.hdr][--exposure][2][-p][angular]"),
     ("TREE/run", "")),
    (["--map", "a b.jpg", "--preview", "p.png", "--", "-geometry", "800x600", "--"],
     ("USER", "[--output=TREE/run/map.tga][--from=a b.jpg][--preview][p.png]"),
     ("TREE/run", "[-geometry][800x600][--]")),
    # A cube's six faces, or the folder holding them.
    (["--map", "s_rt.png", "s_lf.png", "s_up.png", "s_dn.png", "s_ft.png", "s_bk.png", "--up-turn", "90"],
     ("USER", "[--output=TREE/run/map.tga][--from=s_rt.png][s_lf.png][s_up.png][s_dn.png][s_ft.png][s_bk.png]"
              "[--up-turn][90]"), ("TREE/run", "")),
    (["--map", "sky box/", "--", "-iconic"],
     ("USER", "[--output=TREE/run/map.tga][--from=sky box/]"), ("TREE/run", "[-iconic]")),
    (["--map", "sky.hdr", "--", "-iconic"],
     ("USER", "[--output=TREE/run/map.tga][--from=sky.hdr]"), ("TREE/run", "[-iconic]")),
    # Values in every spelling, even ones like names or options, are no
    # map name.
    (["--map", "sky.hdr", "--yaw", "-90", "-e", "-1", "-qs", "64", "-pangular", "--preview", "p.tga",
      "--size=64"],
     ("USER", "[--output=TREE/run/map.tga][--from=sky.hdr][--yaw][-90][-e][-1][-qs][64][-pangular]"
      "[--preview][p.tga][--size=64]"), ("TREE/run", "")),
    # make_map's help or version: its text, and no demo.
    (["--map", "sky.hdr", "--help", "--", "-iconic"], ("TREE", "[--help]"), None),
    (["--map", "sky.hdr", "-s", "64", "-qh"], ("TREE", "[-s][64][-qh]"), None),
    (["--map", "sky.hdr", "--version"], ("TREE", "[--version]"), None),
    (["--map", "sky.hdr", "--size", "64", "x.tga", "--help"], ("TREE", "[--size][64][x.tga][--help]"), None),
    (["--map", "sky.hdr", "-V", "--output", "x.tga"], ("TREE", "[-V][--output][x.tga]"), None),
]

# The map's name and the picture are run.sh's to give: refused before
# anything is built or run, saying why.
NAMES_THE_MAP = "./run.sh: run.sh names the map itself (run/map.tga): leave out "
REFUSED = [
    (["--map", "sky.hdr", "--output", "x.tga"], NAMES_THE_MAP + "--output"),
    (["--map", "sky.hdr", "--output=x.tga"], NAMES_THE_MAP + "--output"),
    (["--map", "sky.hdr", "-o", "x.tga"], NAMES_THE_MAP + "-o"),
    (["--map", "sky.hdr", "-qox.tga"], NAMES_THE_MAP + "-o"),
    (["--map", "sky.hdr", "x.tga"], NAMES_THE_MAP + '"x.tga"'),
    # Six faces: the five after the first are make_map's; a sixth is a map.
    (["--map", "1.png", "2.png", "3.png", "4.png", "5.png", "6.png", "m.tga"], NAMES_THE_MAP + '"m.tga"'),
    (["--map", "sky.hdr", "--from", "a.png"], "./run.sh: the picture is the one after --map: leave out --from"),
    (["--map"], "./run.sh: --map needs a picture"),
    (["--map", ""], "./run.sh: --map needs a picture"),
    (["--view"], "./run.sh: --view needs a picture"),
    (["--view", ""], "./run.sh: --view needs a picture"),
    (["--view", "--", "-iconic"], "./run.sh: --view needs a picture"),
]


# --view: every word goes to world_view as it is, run where run.sh was
# started; no map is made and the demo is not run.
VIEW_CASES = [
    (["--view", "sky.hdr"], ("USER", "[sky.hdr]")),
    (["--view", "a b.jpg", "city.png", "-e", "auto", "--yaw=90", "--", "-geometry", "800x600"],
     ("USER", "[a b.jpg][city.png][-e][auto][--yaw=90][--][-geometry][800x600]")),
    (["--view", "--map", "x.png"], ("USER", "[--map][x.png]")),
]


def main():
    script = os.path.abspath(sys.argv[1])
    failures = 0
    for args, make_map, demo in CASES:
        status, err, got = run(script, args)
        problems = []
        if status != 0:
            problems.append(f"status {status}: {err}")
        if got.get("make_map") != [make_map]:
            problems.append(f"make_map got {got.get('make_map')}")
        if got.get("sphere_map") != (None if demo is None else [demo]):
            problems.append(f"the demo got {got.get('sphere_map')}")
        failures += bool(problems)
        shown = " ".join(args) or "(no arguments)"
        print(("FAIL " if problems else "ok   ") + shown + "".join("; " + p for p in problems))
    for args, view in VIEW_CASES:
        status, err, got = run(script, args)
        problems = [f"status {status}: {err}"] if status != 0 else []
        if got.get("world_view") != [view]:
            problems.append(f"world_view got {got.get('world_view')}")
        if "make_map" in got or "sphere_map" in got:
            problems.append(f"also ran {sorted(got)}")
        failures += bool(problems)
        print(("FAIL " if problems else "ok   ") + " ".join(args) + "".join("; " + p for p in problems))
    for args, reason in REFUSED:
        status, err, got = run(script, args)
        good = status == 2 and err == reason + "\n" + USAGE and not got
        failures += not good
        print(("ok   " if good else "FAIL ") + " ".join(args) +
              ("" if good else f" (status {status}, said {err!r}, ran {sorted(got)})"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
