#!/usr/bin/python3
"""memcheck over the real program in a real window on a virtual display.

    viewer_memcheck.py SPHERE_MAP MAKE_MAP SEND_CLOSE [unittest arguments]

Three ways through the program, each under valgrind's memcheck with the
suppressions of gl_and_x.supp beside this file:

- start-up with a good "map.tga" up to the first frame, one wire-mode
  toggle, then a close request as a window manager sends it
  (WM_DELETE_WINDOW, by SEND_CLOSE), on which the toolkit ends the process
  with exit(0) as its ordinary way out;
- no "map.tga": the program prints its one-line message and exits 1;
- broken "map.tga" files: likewise, with the other message.

Every run must end with 0 memcheck errors and 0 bytes definitely lost.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "window"))
import xsession  # noqa: E402

SPHERE_MAP = MAKE_MAP = SEND_CLOSE = None
SUPPRESSIONS = os.path.join(HERE, "gl_and_x.supp")
MEMCHECK_FAILED = 99
# valgrind with a software GL driver takes seconds to reach the first frame
# (about 11 s on an idle machine); a loaded 2-core machine may need several
# times that.
SLOW = 300


# The one CMake found (it gates these tests on it), else the one on PATH.
VALGRIND = os.environ.get("VALGRIND") or shutil.which("valgrind") or "valgrind"


def memcheck_options(log_path):
    return ["--tool=memcheck", "--leak-check=full",
            "--errors-for-leak-kinds=definite", f"--error-exitcode={MEMCHECK_FAILED}",
            "--keep-debuginfo=yes", "--num-callers=40", "-s",
            f"--suppressions={SUPPRESSIONS}", f"--log-file={log_path}"]


class MemcheckLog:
    """The figures of one memcheck log."""

    def __init__(self, path):
        with open(path, encoding="utf-8", errors="replace") as log:
            self.text = log.read()
        summaries = re.findall(r"ERROR SUMMARY: ([\d,]+) errors", self.text)
        if not summaries:
            raise AssertionError(f"no error summary in the memcheck log:\n{self.text[-3000:]}")
        self.errors = int(summaries[-1].replace(",", ""))
        lost = re.search(r"definitely lost: ([\d,]+) bytes", self.text)
        self.definitely_lost = int(lost.group(1).replace(",", "")) if lost else 0
        self.suppressed = re.findall(r"used_suppression:\s+(\d+) (\S+)", self.text)

    def __str__(self):
        used = ", ".join(f"{name} x{count}" for count, name in self.suppressed) or "none"
        return (f"{self.errors} errors, {self.definitely_lost} bytes definitely lost, "
                f"suppressions used: {used}")

    def details(self):
        """The log from its first reported problem on, for a failure message."""
        start = re.search(r"^==\d+== (?!Memcheck|Copyright|Using|Command|Parent|\s*$)",
                          self.text, re.M)
        return self.text[start.start() if start else 0:][:12000]


class MemcheckCase(xsession.SessionTestCase):
    """A test in a scratch folder of its own, whose runs log to
    memcheck.log there."""

    workdir_prefix = "memcheck-"

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix=self.workdir_prefix)
        self.addCleanup(subprocess.run, ["rm", "-rf", self.workdir])
        self.log_path = os.path.join(self.workdir, "memcheck.log")

    def assert_clean(self, what):
        log = MemcheckLog(self.log_path)
        print(f"{what}: {log}", flush=True)
        self.assertEqual((log.errors, log.definitely_lost), (0, 0),
                         f"{what}: {log}\n{log.details()}")


class ViewerUnderMemcheck(MemcheckCase):

    def run_to_exit(self, map_bytes):
        """Runs the program under memcheck in a directory of its own whose
        "map.tga" holds map_bytes (None: no such file)."""
        rundir = os.path.join(self.workdir, "run")
        os.makedirs(rundir)
        if map_bytes is not None:
            with open(os.path.join(rundir, "map.tga"), "wb") as out:
                out.write(map_bytes)
        started = time.monotonic()
        command = [VALGRIND, *memcheck_options(self.log_path), os.path.abspath(SPHERE_MAP)]
        result = subprocess.run(command, cwd=rundir, env=self.x.env, capture_output=True,
                                timeout=SLOW)
        print(f"ran to exit {result.returncode} in {time.monotonic() - started:.1f} s",
              flush=True)
        return result

    def good_map(self):
        path = os.path.join(self.workdir, "good.tga")
        subprocess.run([MAKE_MAP, path], check=True, stdout=subprocess.DEVNULL, timeout=60)
        with open(path, "rb") as made:
            return made.read()

    def test_start_up_to_the_first_frame_and_a_close_request(self):
        started = time.monotonic()
        args = memcheck_options(self.log_path) + [os.path.abspath(SPHERE_MAP)]
        demo = self.x.start_demo(VALGRIND, make_map=MAKE_MAP, args=args,
                                 workdir=os.path.join(self.workdir, "run"), timeout=SLOW)
        self.addCleanup(demo.close)
        first = demo.wait_until(lambda frame: min(frame.getpixel((320, 240))) < 235, SLOW,
                                "the teapot in the window's centre")
        print(f"first frame after {time.monotonic() - started:.1f} s", flush=True)
        demo.key("w")
        demo.wait_for_change(first, SLOW)

        subprocess.run([SEND_CLOSE, demo.window], env=self.x.env, check=True, timeout=60)
        status = demo.process.wait(timeout=SLOW)
        output = demo.process.stdout.read()
        self.assert_clean("start-up, first frame and close")
        self.assertEqual(status, 0, "the close request should end the program with status 0")
        self.assertEqual(output, b"", output.decode(errors="replace"))

    def test_missing_map(self):
        result = self.run_to_exit(None)
        self.assert_clean("missing map.tga")
        self.assertEqual((result.returncode, result.stdout), (1, b'could not open "map.tga"\n'))

    def test_broken_maps(self):
        good = self.good_map()
        cases = [
            ("shorter than a header", b"not a picture"),
            ("a header and nothing else", good[:18]),
            ("cut in the middle of the pixel data", good[:len(good) // 2]),
        ]
        for name, content in cases:
            with self.subTest(name):
                os.makedirs(self.workdir, exist_ok=True)
                for leftover in ("run", "memcheck.log"):
                    subprocess.run(["rm", "-rf", os.path.join(self.workdir, leftover)])
                result = self.run_to_exit(content)
                self.assert_clean(f"broken map.tga, {name}")
                self.assertEqual((result.returncode, result.stdout),
                                 (1, b"not TGA or PCX image\n"))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    SPHERE_MAP, MAKE_MAP, SEND_CLOSE = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
