#!/usr/bin/python3
"""Real-window tests of the demo: real key, pointer and menu events on a
virtual display, checked by the pixels of the window.

    window_tests.py SPHERE_MAP MAKE_MAP [unittest arguments, e.g. WireMode]

Every check compares against tolerances rather than golden images, because
software renderers differ in their edges and rounding.
"""

import os
import subprocess
import sys
import tempfile
import unittest

from PIL import ImageOps

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import mean_difference, overlap, pixels  # noqa: E402

SPHERE_MAP = MAKE_MAP = None

CENTRE = (320, 240)
# With both smear flags on, the pointer at (320 + 128 k, 240 + 96 k) scales
# the teapot by k along both axes: the reference area spans 5 units.
UNIT_SCALE = (448, 336)
MIRRORED = (192, 336)          # x scale -1, y scale 1
HALF_X = (384, 240)            # x scale 0.5
HALF_Y = (320, 288)            # y scale 0.5
# In rotation mode, 360 degrees span the reference width and height.
QUARTER_TURN_Y = (480, 240)    # 90 degrees about y
HALF_TURN_Y = (639, 240)       # 179.4 degrees about y
HALF_TURN_X = (320, 479)       # 179.25 degrees about x


class DemoTest(xsession.SessionTestCase):
    """A fresh demo for every test."""

    def start_demo(self):
        demo = self.x.start_demo(SPHERE_MAP, make_map=MAKE_MAP)
        self.addCleanup(demo.close)
        return demo, demo.wait_for_stable()

    def setUp(self):
        self.demo, self.start = self.start_demo()
        self.start_shape = pixels(self.start)

    def after(self, action, demo=None):
        """Runs action, waits until the picture changes and settles."""
        demo = demo or self.demo
        before = demo.grab()
        action()
        demo.wait_for_change(before)
        return demo.wait_for_stable()

    def processed(self, demo=None):
        """Makes sure every event sent so far has been handled, by sending a
        shading change (which moves no outline) and waiting for its frame."""
        return self.after(lambda: (demo or self.demo).key("s"), demo)

    def assertSameShape(self, frame, reference, minimum=0.95):
        self.assertGreater(overlap(pixels(frame).mask, pixels(reference).mask), minimum)

    def assertMirroredShape(self, frame, reference, flip=ImageOps.mirror):
        mask, reference_mask = pixels(frame).mask, pixels(reference).mask
        self.assertGreater(overlap(mask, flip(reference_mask)), 0.93)
        self.assertLess(overlap(mask, reference_mask), 0.9, "the shape is not changed at all")

    def size_of(self, frame):
        box = pixels(frame).bbox()
        self.assertIsNotNone(box, "nothing is drawn")
        left, top, right, bottom = box
        return right - left, bottom - top


class StartView(DemoTest):
    def test_window_size_and_title(self):
        self.assertEqual(self.demo.geometry()[2:], (640, 480))
        self.assertEqual(self.demo.title(), "various stuff- sphere mapping")

    def test_white_background_and_teapot_in_the_middle(self):
        shape = self.start_shape
        for corner in [(0, 0), (639, 0), (0, 479), (639, 479)]:
            self.assertEqual(self.start.getpixel(corner), (255, 255, 255))
        self.assertTrue(0.75 < shape.white_fraction() < 0.98, shape.white_fraction())
        cx, cy = shape.centroid()
        self.assertLess(abs(cx - 320), 30)
        self.assertLess(abs(cy - 240), 30)
        width, height = self.size_of(self.start)
        self.assertTrue(150 < width < 450 and 80 < height < 300, (width, height))
        self.assertGreater(width, height, "the teapot stands upright, spout to one side")

    def test_reflects_the_map_in_its_true_colours(self):
        # The light is yellow: it lights red and green alike and leaves
        # almost no blue, so each pixel's red to green ratio is the map's.
        # The upper half reflects the sky, blue in the map and so greener
        # than red here; with red and blue exchanged it turns orange. The
        # lower part reflects red tiles, which the exchange turns dark.
        left, top, right, bottom = self.start_shape.bbox()
        height = bottom - top

        def share(box, test):
            part = self.start.crop(box)
            drawn = [c for c, m in zip(part.getdata(), pixels(part).mask.getdata()) if m]
            return sum(1 for c in drawn if test(*c)) / len(drawn)
        upper = (left, top, right, top + int(0.4 * height))
        lower = (left, top + int(0.6 * height), right, bottom)
        self.assertGreater(share(upper, lambda r, g, b: g > 1.2 * r + 10), 0.2)
        self.assertLess(share(upper, lambda r, g, b: r > 1.2 * g + 10), 0.1)
        self.assertGreater(share(lower, lambda r, g, b: r > 2.5 * g + 30), 0.05)


class WireMode(DemoTest):
    def background_inside(self, frame):
        return pixels(frame.crop(self.start_shape.bbox())).white_fraction()

    def test_wire_mode_shows_background_between_lines(self):
        wire = self.after(lambda: self.demo.key("w"))
        self.assertGreater(self.background_inside(wire), self.background_inside(self.start) + 0.08)
        self.assertGreater(pixels(wire).drawn_fraction(), 0.02, "the lines are drawn")
        for edge, start_edge in zip(pixels(wire).bbox(), self.start_shape.bbox()):
            self.assertLess(abs(edge - start_edge), 4, "the outline stays")

    def test_second_press_fills_the_teapot_again(self):
        self.after(lambda: self.demo.key("w"))
        filled = self.after(lambda: self.demo.key("w"))
        self.assertSameShape(filled, self.start, minimum=0.97)
        self.assertAlmostEqual(self.background_inside(filled), self.background_inside(self.start),
                               delta=0.02)


class Shading(DemoTest):
    def test_shading_key_changes_the_colours_not_the_shape(self):
        smooth = self.after(lambda: self.demo.key("s"))
        self.assertSameShape(smooth, self.start, minimum=0.98)
        self.assertTrue(xsession.frames_differ(smooth, self.start))
        flat = self.after(lambda: self.demo.key("s"))
        self.assertLess(mean_difference(flat, self.start), 0.2 * mean_difference(smooth, self.start))


class Smear(DemoTest):
    def drag_to(self, end, keys):
        for key in keys:
            self.demo.key(key)
        return self.after(lambda: self.demo.drag(CENTRE, end))

    def test_smear_both_flattens_at_the_centre(self):
        flat = self.drag_to(CENTRE, "b")
        self.assertLess(pixels(flat).drawn_fraction(), 0.001)

    def test_smear_both_mirrors_left_of_the_centre(self):
        self.assertMirroredShape(self.drag_to(MIRRORED, "b"), self.start)

    def test_smear_keys_choose_the_axes(self):
        width, height = self.size_of(self.start)
        # One run: (key, pointer, then width and height relative to the start)
        steps = [("b", UNIT_SCALE, 1.0, 1.0),
                 ("x", HALF_X, 1.0, 1.0),    # after b, x switches both axes off
                 ("x", HALF_X, 0.5, 1.0),    # x alone
                 ("y", HALF_Y, 0.5, 0.5),    # y alone; x off, its scale stays
                 ("y", UNIT_SCALE, 0.5, 0.5),  # neither
                 ("b", UNIT_SCALE, 1.0, 1.0)]
        for key, end, rel_width, rel_height in steps:
            with self.subTest(key=key, end=end):
                self.demo.key(key)
                self.demo.drag(CENTRE, end)
                new_width, new_height = self.size_of(self.processed())
                self.assertAlmostEqual(new_width / width, rel_width, delta=0.08)
                self.assertAlmostEqual(new_height / height, rel_height, delta=0.08)


class Rotation(DemoTest):
    def turn_to(self, end):
        # A press in rotation mode only records the position: the angle
        # comes with the first movement, so start away from the end.
        return self.after(lambda: self.demo.drag((100, 100), end))

    def test_rotation_mode_turns_the_teapot(self):
        self.demo.key("r")
        width, height = self.size_of(self.start)
        quarter = self.turn_to(QUARTER_TURN_Y)
        side_width, side_height = self.size_of(quarter)
        self.assertLess(side_width, 0.8 * width, "seen from the side, spout and handle overlap")
        self.assertAlmostEqual(side_height / height, 1.0, delta=0.08)
        self.assertMirroredShape(self.turn_to(HALF_TURN_Y), self.start)
        self.assertMirroredShape(self.turn_to(HALF_TURN_X), self.start, flip=ImageOps.flip)
        self.assertSameShape(self.turn_to(CENTRE), self.start, minimum=0.98)

    def test_rotation_mode_off_stretches_again(self):
        self.demo.key("r")
        self.turn_to(QUARTER_TURN_Y)
        self.demo.key("r")
        self.demo.key("b")
        self.assertLess(pixels(self.after(lambda: self.demo.drag(CENTRE, CENTRE))).drawn_fraction(),
                        0.001)


class FreeSpin(DemoTest):
    def unchanged_for(self, seconds):
        """True when the window shows the same picture for `seconds`."""
        reference = self.demo.grab()
        try:
            self.demo.wait_for_change(reference, timeout=seconds)
            return False
        except xsession.Timeout:
            return True

    def test_long_drag_then_free_spin_keeps_turning(self):
        self.demo.drag((170, 400), (320, 400))    # 150 px: one degree per step
        self.demo.key("f")
        frame = self.demo.grab()
        for _ in range(5):
            frame = self.demo.wait_for_change(frame)
        self.demo.key("f")
        self.demo.wait_for_stable(settle=0.5)
        self.assertTrue(self.unchanged_for(1.0), "the spin stops on the second f")

    def test_short_drag_gives_no_spin(self):
        self.demo.drag((260, 400), (359, 400))    # 99 px
        self.demo.key("f")
        self.processed()
        self.assertTrue(self.unchanged_for(1.0))


class Resize(DemoTest):
    def test_resize_keeps_the_teapot_undistorted(self):
        width, height = self.size_of(self.start)
        for new_size in [(1280, 480), (360, 480), (640, 960)]:
            with self.subTest(size=new_size):
                frame = self.after(lambda: self.demo.resize(*new_size))
                self.assertEqual(frame.size, new_size)
                new_width, new_height = self.size_of(frame)
                scale = new_size[1] / 480      # the vertical field of view is fixed
                self.assertAlmostEqual(new_height / height, scale, delta=0.05 * scale)
                self.assertAlmostEqual((new_width / new_height) / (width / height), 1.0,
                                       delta=0.05)
                cx, cy = pixels(frame).centroid()
                self.assertLess(abs(cx - new_size[0] / 2), 0.05 * new_size[0])
                self.assertLess(abs(cy - new_size[1] / 2), 0.06 * new_size[1])


class Menu(DemoTest):
    """Each menu entry does what its key does: the same steps once with the
    key and once with the entry must end in the same picture."""

    # entry index, key, what to do afterwards
    ENTRIES = [
        (0, "y", lambda demo: demo.drag(CENTRE, HALF_Y)),
        (1, "x", lambda demo: demo.drag(CENTRE, HALF_X)),
        (2, "b", lambda demo: demo.drag(CENTRE, MIRRORED)),
        (3, "w", lambda demo: None),
        (4, "s", lambda demo: None),
        (6, "r", lambda demo: demo.drag(CENTRE, QUARTER_TURN_Y)),
    ]

    def test_entries_do_what_their_keys_do(self):
        self.demo.close()
        for index, key, then in self.ENTRIES:
            with self.subTest(key=key):
                demo, start = self.start_demo()
                demo.key(key)
                then(demo)
                demo.wait_for_change(start)
                by_key = demo.wait_for_stable(settle=0.5)
                demo.close()
                effect = mean_difference(by_key, start)
                self.assertTrue(xsession.frames_differ(by_key, start), "the key has an effect")

                demo, start = self.start_demo()
                demo.choose_menu_entry(index)
                then(demo)
                demo.wait_until(lambda frame: mean_difference(frame, by_key) < 0.2 * effect
                                and overlap(pixels(frame).mask, pixels(by_key).mask) > 0.97,
                                what="the picture that the key gives")
                demo.close()

    def test_free_spin_entry(self):
        self.demo.drag((170, 400), (320, 400))
        self.demo.choose_menu_entry(5)
        frame = self.demo.grab()
        for _ in range(3):
            frame = self.demo.wait_for_change(frame)

    def test_credits_entry_does_nothing(self):
        self.demo.choose_menu_entry(7)
        # Were the entry a command, the following w would not end in the
        # picture that w alone gives.
        after_credits = self.after(lambda: self.demo.key("w"))
        self.demo.close()
        demo, start = self.start_demo()
        wire_alone = self.after(lambda: demo.key("w"), demo)
        self.assertLess(mean_difference(after_credits, wire_alone),
                        0.2 * mean_difference(wire_alone, start))


class BadMap(unittest.TestCase):
    def test_unreadable_map_ends_with_its_message(self):
        good = made_map()
        cases = [
            ("missing", None, b'could not open "map.tga"\n'),
            ("truncated", good[:len(good) // 2], b"not TGA or PCX image\n"),
            ("shorter than a header", good[:20], b"not TGA or PCX image\n"),
            ("not a picture", b"GIF89a" + bytes(100), b"not TGA or PCX image\n"),
        ]
        with xsession.XSession() as x:
            for name, content, message in cases:
                with self.subTest(name):
                    status, out, _ = x.run_to_exit(SPHERE_MAP, map_bytes=content)
                    self.assertEqual(out, message)
                    self.assertEqual(status, 1)


def made_map():
    """The bytes of the map that make_map writes."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "map.tga")
        subprocess.run([MAKE_MAP, path], check=True)
        with open(path, "rb") as source:
            return source.read()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SPHERE_MAP, MAKE_MAP = map(os.path.abspath, sys.argv[1:3])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
