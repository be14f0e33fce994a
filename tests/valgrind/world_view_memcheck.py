#!/usr/bin/python3
"""memcheck over world_view in a real window on a virtual display.

    world_view_memcheck.py WORLD_VIEW MAKE_PANORAMA [unittest arguments]

Under valgrind's memcheck with the suppressions of gl_and_x.supp: start-up
on the city panorama to the first frame, an orbit (quick maps while it
moves and the full one once it rests, made on the worker thread), half a
stop brighter (a new map and background), then q; and a first picture
that cannot be read. Every run must end with 0 memcheck errors and 0 bytes
definitely lost.
"""

import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "window"))
import xsession  # noqa: E402
from viewer_memcheck import SLOW, VALGRIND, MemcheckCase, memcheck_options  # noqa: E402

WORLD_VIEW = MAKE_PANORAMA = None


class WorldViewUnderMemcheck(MemcheckCase):

    workdir_prefix = "memcheck-world-view-"

    def test_start_up_an_orbit_an_exposure_and_quit(self):
        subprocess.run([MAKE_PANORAMA, "--scene", "city", "--size", "512",
                        os.path.join(self.workdir, "city.png")], check=True, timeout=60)
        started = time.monotonic()
        args = memcheck_options(self.log_path) + [os.path.abspath(WORLD_VIEW), "city.png"]
        view = self.x.start_demo(VALGRIND, args=args, workdir=self.workdir, timeout=SLOW,
                                 title="^world_view: ")
        self.addCleanup(view.close)
        first = view.wait_for_stable(settle=3, timeout=SLOW)
        print(f"first frame and background after {time.monotonic() - started:.1f} s", flush=True)
        view.move(320, 420)
        view.press()
        for step in range(1, 7):
            view.move(320 + 20 * step, 420)
        time.sleep(0.5)
        view.release()
        turned = view.wait_for_change(first, SLOW)
        view.key("bracketright")
        poll_title = lambda: "EV +0.5" in view.title()  # noqa: E731
        xsession.poll(poll_title, SLOW, "EV +0.5 in the title")
        view.wait_for_change(turned, SLOW)
        view.key("q")
        status = view.process.wait(timeout=SLOW)
        self.assert_clean("start-up, orbit, exposure and q")
        self.assertEqual(status, 0)

    def test_a_first_picture_that_cannot_be_read(self):
        command = [VALGRIND, *memcheck_options(self.log_path), os.path.abspath(WORLD_VIEW),
                   "missing.png"]
        result = subprocess.run(command, cwd=self.workdir, env=self.x.env, capture_output=True,
                                timeout=SLOW)
        self.assert_clean("a missing first picture")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.decode().startswith("world_view: missing.png: "), result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    WORLD_VIEW, MAKE_PANORAMA = map(os.path.abspath, sys.argv[1:3])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
