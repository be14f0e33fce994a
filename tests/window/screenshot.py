#!/usr/bin/python3
"""Runs the demo, or world_view, on a virtual display and saves a
screenshot of its window.

    screenshot.py [--turn] SPHERE_MAP WORKDIR OUT.png [DEMO ARGUMENTS...]
    screenshot.py --view WORLD_VIEW WORKDIR OUT.png [WORLD_VIEW ARGUMENTS...]

For the demo WORKDIR must hold the "map.tga" to show. With --turn the teapot
is turned a little in rotation mode first, for a livelier picture. With
--view, world_view runs in WORKDIR with its arguments, and the screenshot is
taken once its background and full map are in.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402


def main(argv):
    turn = argv[:1] == ["--turn"]
    view = argv[:1] == ["--view"]
    if turn or view:
        argv = argv[1:]
    if len(argv) < 3:
        sys.exit(__doc__)
    program, workdir, out, args = argv[0], argv[1], argv[2], argv[3:]
    with xsession.XSession() as x:
        if view:
            demo = x.start_demo(program, workdir=workdir, args=args, title="^world_view: ")
        else:
            demo = x.start_demo(program, workdir=workdir, args=args)
        first_frame = demo.first_frame_at - demo.started
        frame = demo.wait_for_stable(settle=0.8 if view else 0.3)
        if turn:
            demo.key("r")
            demo.drag((100, 100), (360, 270))   # about 22 degrees each way
            demo.wait_for_change(frame)
            frame = demo.wait_for_stable()
        frame.save(out)
    print(f"first frame {first_frame:.2f} s after start; screenshot saved to {os.path.abspath(out)}")


if __name__ == "__main__":
    main(sys.argv[1:])
