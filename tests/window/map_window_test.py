#!/usr/bin/python3
"""Real-window test of a converted map: the demo, mirroring a panorama that
make_map converted, shows what lies behind the camera at the teapot's
centre and what lies above on top of its lid.

    map_window_test.py SPHERE_MAP MAKE_MAP [unittest arguments]

The panorama's colour encodes direction: green within 30 degrees of
straight up, red behind the camera (below that cap), blue everywhere else,
which the demo's yellow light does not show. So only a map turned the right
way up and the right way round puts red in the middle and green on the lid.
"""

import math
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import pixels  # noqa: E402

SPHERE_MAP = MAKE_MAP = None


UP = (0, 255, 0)
BEHIND = (255, 0, 0)
ELSEWHERE = (0, 0, 255)


def direction_panorama(width=1024, height=512):
    """An equirect panorama, read as a person views it: longitude from -180
    degrees at the left edge, latitude from 90 degrees at the top; the
    camera looks along -z, +y is up."""
    data = []
    for row in range(height):
        latitude = (0.5 - (row + 0.5) / height) * math.pi
        for column in range(width):
            longitude = ((column + 0.5) / width - 0.5) * 2 * math.pi
            z = -math.cos(latitude) * math.cos(longitude)
            if latitude > math.radians(60):
                data.append(UP)
            elif z > 0.3:
                data.append(BEHIND)
            else:
                data.append(ELSEWHERE)
    picture = Image.new("RGB", (width, height))
    picture.putdata(data)
    return picture


def red_ruled(r, g, b):
    return r > 2 * g + 40


def green_ruled(r, g, b):
    return g > 2 * r + 40


class ConvertedMap(xsession.SessionTestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="sphere-map-converted-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.workdir]))
        panorama = os.path.join(self.workdir, "world.png")
        direction_panorama().save(panorama)
        subprocess.run([MAKE_MAP, "--from", panorama, os.path.join(self.workdir, "map.tga")],
                       check=True, timeout=60)

    def test_centre_shows_behind_and_lid_shows_up(self):
        demo = self.x.start_demo(SPHERE_MAP, workdir=self.workdir)
        self.addCleanup(demo.close)
        frame = demo.wait_for_stable()
        shape = pixels(frame)
        left, top, right, bottom = shape.bbox()
        height = bottom - top

        def mean(box):
            part = frame.crop(box)
            drawn = [c for c, m in zip(part.getdata(), pixels(part).mask.getdata()) if m]
            return tuple(sum(c[i] for c in drawn) / len(drawn) for i in range(3)) if drawn else None

        cx, cy = (left + right) // 2, (top + bottom) // 2
        centre = mean((cx - 8, cy - 8, cx + 8, cy + 8))
        self.assertTrue(centre and red_ruled(*centre), f"the centre is {centre}")
        # Down the middle: the lid, in the top quarter below the knob, has
        # rows that mirror what is above; the lower body has none.
        rows = [(y, mean((cx - 3, y, cx + 4, y + 1))) for y in range(top, bottom)]
        green_rows = [y for y, colour in rows if colour and green_ruled(*colour)]
        self.assertTrue(green_rows, "no row of the middle column shows the up colour")
        self.assertTrue(all(y < top + height / 4 for y in green_rows),
                        f"the up colour at rows {green_rows}, below the lid (top {top}, height {height})")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SPHERE_MAP, MAKE_MAP = map(os.path.abspath, sys.argv[1:3])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
