#!/usr/bin/env python3
"""run.sh's arguments: which words reach make_map and which the demo.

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
        if got.get("sphere_map") != [demo]:
            problems.append(f"the demo got {got.get('sphere_map')}")
        failures += bool(problems)
        shown = " ".join(args) or "(no arguments)"
        print(("FAIL " if problems else "ok   ") + shown + "".join("; " + p for p in problems))
    # --map without a picture: a usage error, and nothing is built or run.
    for args in (["--map"], ["--map", ""]):
        status, err, got = run(script, args)
        good = status == 2 and err.startswith("usage: ./run.sh") and not got
        failures += not good
        print(("ok   " if good else "FAIL ") + " ".join(args) + f" (status {status}, ran {sorted(got)})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
