#!/usr/bin/python3
"""Real-window tests of world_view: real key and pointer events on a virtual
display, checked by the pixels of the window, on worlds our code makes.

    world_view_tests.py WORLD_VIEW MAKE_PANORAMA [unittest arguments, e.g. Keys]

The worlds: one flat colour per direction (whichever axis a direction lies
nearest: ahead, right, behind, left, up, down), a world whose colour gives
the longitude (red and green as its cosine and sine), and the city
panorama. With the sphere as the object, the middle of the object mirrors
what lies straight behind the camera, and what it mirrors a little below
its top lies above.
"""

import math
import os
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import frames_differ, mean_difference, overlap, poll  # noqa: E402

WORLD_VIEW = MAKE_PANORAMA = None
TITLE = "^world_view: "

AHEAD = (150, 30, 30)     # -z
RIGHT = (30, 30, 150)     # +x
BEHIND = (30, 120, 30)    # +z
LEFT = (150, 150, 30)     # -x
UP = (50, 100, 160)       # +y: a blue sky
DOWN = (90, 90, 90)       # -y
HIDDEN = (51, 51, 51)     # what is behind the object with the background off

CENTRE = (320, 240)
SKY_POINT = (320, 60)     # above the object: the background, 23 degrees up
# The sphere (radius 1, 5 away, a 60-degree field over 480 rows) spans
# about 85 pixels from the centre; 64 above it the mirror shows what is
# above.
SPHERE_TOP = (320, 176)
QUARTER_TURN = 180        # pixels of drag per 90 degrees


def direction(u, v):
    """The direction at (u, v) of an equirect panorama: longitude from -180
    degrees at the left edge, latitude 90 at the top; -z ahead, +x right."""
    longitude = (u - 0.5) * 2 * math.pi
    latitude = (0.5 - v) * math.pi
    return (math.cos(latitude) * math.sin(longitude), math.sin(latitude),
            -math.cos(latitude) * math.cos(longitude))


def panorama(colour, width=512):
    height = width // 2
    picture = Image.new("RGB", (width, height))
    picture.putdata([colour(*direction((x + 0.5) / width, (y + 0.5) / height))
                     for y in range(height) for x in range(width)])
    return picture


def six_colours(x, y, z):
    axis = max((abs(x), 0), (abs(y), 1), (abs(z), 2))[1]
    return [(RIGHT, LEFT), (UP, DOWN), (BEHIND, AHEAD)][axis][(x, y, z)[axis] < 0]


def longitude_colour(x, y, z):
    longitude = math.atan2(x, -z)
    return (round(128 + 100 * math.cos(longitude)), round(128 + 100 * math.sin(longitude)), 128)


def longitude_of(colour):
    return math.degrees(math.atan2(colour[1] - 128, colour[0] - 128))


def to_linear(code):
    c = code / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def to_code(linear):
    linear = min(1.0, max(0.0, linear))
    c = linear * 12.92 if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055
    return round(c * 255)


def exposed(colour, stops):
    return tuple(to_code(to_linear(c) * 2 ** stops) for c in colour)


def median_colour(frame, point, half=4):
    x, y = point
    box = frame.crop((x - half, y - half, x + half + 1, y + half + 1))
    channels = list(zip(*box.getdata()))
    return tuple(sorted(channel)[len(channel) // 2] for channel in channels)


def object_mask(frame):
    """The pixels that are not the plain colour behind the object (with the
    background off)."""
    plain = Image.new("RGB", frame.size, HIDDEN)
    difference = ImageChops.difference(frame, plain).convert("L")
    return difference.point(lambda v: 255 if v > 6 else 0)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Worlds:
    """The pictures, made once per run."""
    folder = None

    @classmethod
    def make(cls):
        if cls.folder:
            return
        cls.folder = tempfile.mkdtemp(prefix="world-view-worlds-")
        panorama(six_colours).save(os.path.join(cls.folder, "six.png"))
        panorama(longitude_colour).save(os.path.join(cls.folder, "longitude.png"))
        subprocess.run([MAKE_PANORAMA, "--scene", "city", "--size", "1024",
                        os.path.join(cls.folder, "city.png")], check=True, timeout=60)
        with open(os.path.join(cls.folder, "broken.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(64))
        # The same world as a cube's six faces, in a folder.
        faces = os.path.join(cls.folder, "faces")
        os.mkdir(faces)
        for name, colour in (("px", RIGHT), ("nx", LEFT), ("py", UP), ("ny", DOWN), ("pz", AHEAD),
                             ("nz", BEHIND)):
            Image.new("RGB", (64, 64), colour).save(os.path.join(faces, f"sky_{name}.png"))

    @classmethod
    def path(cls, name):
        return os.path.join(cls.folder, name)

    @classmethod
    def remove(cls):
        if cls.folder:
            shutil.rmtree(cls.folder, ignore_errors=True)
            cls.folder = None


class WorldViewTest(xsession.SessionTestCase):
    def start(self, *pictures, args=()):
        workdir = tempfile.mkdtemp(prefix="world-view-")
        self.addCleanup(shutil.rmtree, workdir, True)
        demo = self.x.start_demo(WORLD_VIEW, args=[*map(Worlds.path, pictures), *args],
                                 workdir=workdir, title=TITLE)
        self.addCleanup(demo.close)
        demo.output = ""
        return demo

    def rested(self, demo):
        """The frame once the view has rested long enough for the full map."""
        return demo.wait_for_stable(settle=0.8)

    def after_key(self, demo, key):
        before = demo.grab()
        demo.key(key)
        demo.wait_for_change(before)
        return self.rested(demo)

    def orbit(self, demo, dx, dy=0, start=(320, 420)):
        """A left drag that stops before the release: no flick."""
        demo.move(*start)
        demo.press()
        steps = 12
        for step in range(1, steps + 1):
            demo.move(start[0] + dx * step // steps, start[1] + dy * step // steps)
        time.sleep(0.25)
        demo.release()
        return self.rested(demo)

    def read_output(self, demo, pattern, timeout=10):
        """Waits for a line of the program's output that matches; the match."""
        stream = demo.process.stdout.fileno()

        def found():
            while select.select([stream], [], [], 0)[0]:
                chunk = os.read(stream, 4096)
                if not chunk:
                    break
                demo.output += chunk.decode(errors="replace")
            return re.search(pattern, demo.output)
        return poll(found, timeout, f"output matching {pattern!r}")

    def assertColour(self, actual, expected, tolerance=10, what="colour"):
        self.assertTrue(all(abs(a - e) <= tolerance for a, e in zip(actual, expected)),
                        f"{what} is {actual}, expected {expected}")


class Colours(WorldViewTest):
    """True colours, the background's direction, the reflection after an
    orbit and re-exposure, in the world of one colour per direction."""

    def setUp(self):
        self.demo = self.start("six.png")
        self.sphere = self.after_key(self.demo, "o")

    def test_the_mirror_shows_the_worlds_own_colours(self):
        self.assertColour(median_colour(self.sphere, CENTRE), BEHIND, what="the sphere's middle")
        self.assertColour(median_colour(self.sphere, SPHERE_TOP), UP, what="near its top (the sky)")
        self.assertColour(median_colour(self.sphere, SKY_POINT), AHEAD, what="the background ahead")

    def test_the_background_lies_in_its_directions(self):
        turned = self.orbit(self.demo, 80)  # 40 degrees to the right
        self.assertColour(median_colour(turned, (630, 60)), RIGHT, what="the right edge")
        self.assertColour(median_colour(turned, (10, 60)), AHEAD, what="the left edge")
        self.demo.key("0")
        up = self.orbit(self.demo, 0, -160)  # 80 degrees up
        self.assertColour(median_colour(up, SKY_POINT), UP, what="looking up")

    def test_after_an_orbit_the_middle_mirrors_what_the_background_shows_behind(self):
        # A quarter turn to the left: behind lies the right, blue; 60
        # degrees up: behind lies the ground. The background is seen above
        # the object, or below it when the camera looks down.
        for dx, dy, ahead, behind, seen_at in ((-QUARTER_TURN, 0, LEFT, RIGHT, SKY_POINT),
                                               (0, -120, UP, DOWN, (320, 440))):
            self.demo.key("0")
            turned = self.orbit(self.demo, dx, dy)
            self.assertColour(median_colour(turned, SKY_POINT), ahead, what="the background ahead")
            mirrored = median_colour(turned, CENTRE)
            self.assertColour(mirrored, behind, what="the middle of the object")
            # Half a turn on, looking down as far as it looked up, the
            # camera looks where it had its back.
            turned_round = self.orbit(self.demo, 2 * QUARTER_TURN, -2 * dy)
            self.assertColour(mirrored, median_colour(turned_round, seen_at),
                              what="the middle, against the background behind")

    def test_exposure_by_half_stops(self):
        for key, ev, stops in (("bracketright", "+0.5", 0.5), ("bracketright", "+1.0", 1),
                               ("bracketleft", "+0.5", 0.5), ("bracketleft", "+0.0", 0),
                               ("bracketleft", "-0.5", -0.5)):
            self.demo.key(key)
            poll(lambda: f"EV {ev}," in self.demo.title(), 10, f"EV {ev} in the title")
            frame = self.rested(self.demo)
            self.assertColour(median_colour(frame, SKY_POINT), exposed(AHEAD, stops), 6,
                              f"the background at EV {ev}")
            self.assertColour(median_colour(frame, CENTRE), exposed(BEHIND, stops), 6,
                              f"the mirror at EV {ev}")


class Keys(WorldViewTest):
    def setUp(self):
        self.demo = self.start("six.png")
        self.first = self.rested(self.demo)

    def test_title_names_picture_exposure_and_mode(self):
        self.assertEqual(self.demo.title(), "world_view: six.png, EV +0.0, mirror")
        self.assertEqual(self.demo.geometry()[2:], (640, 480))

    def test_l_cycles_mirror_white_and_yellow_light(self):
        self.demo.key("g")
        mirror = self.after_key(self.demo, "o")
        mask = object_mask(mirror)

        def blue_share(frame):
            drawn = [c for c, m in zip(frame.getdata(), mask.getdata()) if m]
            return sum(c[2] for c in drawn) / max(1, sum(sum(c) for c in drawn))

        # The demo's light and material: where the light falls a white one
        # leaves the map's colours much as they are, the yellow one takes
        # out their blue.
        for title, share in (("white light", (0.8, 1.05)), ("yellow light", (0, 0.1)),
                             ("mirror", (0.99, 1.01))):
            self.demo.key("l")
            poll(lambda: self.demo.title().endswith(", " + title), 10, f"{title} in the title")
            frame = self.rested(self.demo)
            low, high = share
            self.assertTrue(low <= blue_share(frame) / blue_share(mirror) <= high,
                            f"{title}: blue share {blue_share(frame):.3f}, "
                            f"in the mirror {blue_share(mirror):.3f}")

    def test_g_hides_and_shows_the_background(self):
        hidden = self.after_key(self.demo, "g")
        for point in ((5, 5), (635, 5), SKY_POINT, (5, 475)):
            self.assertEqual(hidden.getpixel(point), HIDDEN)
        shown = self.after_key(self.demo, "g")
        self.assertLess(mean_difference(shown, self.first), 1)

    def test_o_cycles_four_objects(self):
        self.demo.key("g")
        shapes = [self.rested(self.demo)]
        for _ in range(4):
            shapes.append(self.after_key(self.demo, "o"))
        masks = [object_mask(frame) for frame in shapes]
        for a in range(4):
            for b in range(a + 1, 4):
                self.assertLess(overlap(masks[a], masks[b]), 0.9, f"objects {a} and {b}")
        self.assertGreater(overlap(masks[0], masks[4]), 0.99, "the fifth o is the teapot again")

    def test_zoom_by_wheel_and_keys_and_0_resets(self):
        self.demo.key("g")
        start = object_mask(self.rested(self.demo)).getbbox()

        def width(frame):
            box = object_mask(frame).getbbox()
            return box[2] - box[0]

        nearer = self.after_key(self.demo, "shift+equal")  # +
        self.assertGreater(width(nearer), (start[2] - start[0]) * 1.05)
        self.demo.move(320, 240)
        before = self.demo.grab()
        self.demo.session.xdotool("click", 4)  # wheel up: nearer still
        self.assertGreater(width(self.demo.wait_for_change(before)), width(nearer))
        farther = self.after_key(self.demo, "minus")
        farther = self.after_key(self.demo, "minus")
        farther = self.after_key(self.demo, "minus")
        self.assertLess(width(farther), (start[2] - start[0]) * 0.95)
        self.orbit(self.demo, 100, 40)
        reset = self.after_key(self.demo, "0")
        self.assertEqual(object_mask(reset).getbbox(), start)
        self.demo.key("g")
        self.assertLess(mean_difference(self.rested(self.demo), self.first), 1)

    def test_m_shows_the_map_upright_in_a_corner(self):
        shown = self.after_key(self.demo, "m")
        # 160 pixels square, 8 from the bottom-right corner: the disc's
        # middle holds what is behind, its top what is above.
        self.assertColour(median_colour(shown, (552, 392)), BEHIND, what="the map's middle")
        self.assertColour(median_colour(shown, (552, 322)), UP, what="the map's top")
        self.assertColour(median_colour(shown, (552, 462)), DOWN, what="the map's bottom")
        hidden = self.after_key(self.demo, "m")
        self.assertLess(mean_difference(hidden, self.first), 1)

    def test_h_and_question_mark_show_the_keys(self):
        for key in ("h", "question"):
            shown = self.after_key(self.demo, key)
            box = shown.crop((10, 10, 400, 250))
            white = sum(1 for c in box.getdata() if min(c) > 220)
            dark = sum(1 for c in box.getdata() if max(c) < 80)
            self.assertGreater(white, 1000, f"{key}: the text")
            self.assertGreater(dark, 20000, f"{key}: the dark box behind it")
            hidden = self.after_key(self.demo, key)
            self.assertLess(mean_difference(hidden, self.first), 1)

    def test_p_saves_the_window(self):
        self.demo.key("p")
        path = self.read_output(self.demo, r"world_view: saved (\S+\.png)\n").group(1)
        self.assertEqual(os.path.dirname(path), os.path.realpath(self.demo.workdir))
        saved = Image.open(path).convert("RGB")
        self.assertEqual(saved.size, (640, 480))
        self.assertLess(mean_difference(saved, self.demo.grab()), 0.5)
        self.assertFalse(frames_differ(saved, self.demo.grab(), threshold=8, min_pixels=0))
        self.demo.key("p")
        second = self.read_output(self.demo, r"world_view: saved (\S+-2\.png)\n").group(1)
        self.assertTrue(os.path.exists(second))

    def test_q_and_escape_quit_with_status_0(self):
        self.demo.key("q")
        self.assertEqual(self.demo.process.wait(timeout=10), 0)
        other = self.start("six.png")
        other.key("Escape")
        self.assertEqual(other.process.wait(timeout=10), 0)


class Pictures(WorldViewTest):
    def test_n_and_N_go_round_the_pictures(self):
        demo = self.start("six.png", "city.png", "longitude.png")
        six = self.rested(demo)
        for key, name in (("n", "city.png"), ("n", "longitude.png"), ("n", "six.png"),
                          ("N", "longitude.png"), ("N", "city.png"), ("N", "six.png")):
            demo.key(key)
            poll(lambda: demo.title().startswith(f"world_view: {name},"), 20, f"{name} in the title")
            frame = self.rested(demo)
            if name == "six.png":
                self.assertLess(mean_difference(frame, six), 1)
            else:
                self.assertGreater(mean_difference(frame, six), 10, name)

    def test_a_folder_of_six_faces_is_one_world(self):
        demo = self.start("six.png", "faces")
        six = self.after_key(demo, "o")
        demo.key("n")
        poll(lambda: demo.title().startswith("world_view: faces,"), 20, "the folder in the title")
        faces = self.rested(demo)
        self.assertColour(median_colour(faces, CENTRE), BEHIND, what="the sphere's middle")
        self.assertLess(mean_difference(faces, six), 2)

    def test_a_bad_second_picture_keeps_the_first(self):
        demo = self.start("six.png", "broken.png")
        first = self.rested(demo)
        demo.key("n")
        self.read_output(demo, r"world_view: .*broken\.png: .+\n")
        demo.key("o")  # and it still answers
        self.assertTrue(demo.alive())
        self.assertEqual(demo.title(), "world_view: six.png, EV +0.0, mirror")
        self.assertColour(median_colour(self.rested(demo), SKY_POINT), median_colour(first, SKY_POINT), 2)


class Motion(WorldViewTest):
    """The flick's spin, and a window that does nothing while nothing moves."""

    def test_a_flick_spins_at_its_own_speed(self):
        demo = self.start("longitude.png")
        self.rested(demo)
        start = demo.geometry()[:2]
        # 8 pixels every 20 ms: 200 degrees per second, then the release while
        # moving, timed by one xdotool. On a busy machine its sleeps run long
        # and the pointer moves slower, so the speed to expect is the one the
        # drag really had.
        words = ["mousemove", start[0] + 100, start[1] + 420, "mousedown", 1]
        steps = 15
        for step in range(1, steps + 1):
            words += ["sleep", 0.02, "mousemove", start[0] + 100 + 8 * step, start[1] + 420]
        words += ["mouseup", 1]
        began = time.monotonic()
        self.x.xdotool(*words)
        dragged = time.monotonic() - began
        expected = 200 * min(1.0, steps * 0.02 / dragged)

        def timed_longitude():
            before = time.monotonic()
            frame = demo.grab()
            return (before + time.monotonic()) / 2, longitude_of(median_colour(frame, SKY_POINT))

        time.sleep(0.3)
        t0, a0 = timed_longitude()
        time.sleep(1.0)
        t1, a1 = timed_longitude()
        speed = ((a1 - a0) % 360) / (t1 - t0)
        self.assertAlmostEqual(speed, expected, delta=25,
                               msg=f"spun at {speed:.0f} degrees per second, the drag at {expected:.0f}")
        # A press stops it.
        demo.move(320, 420)
        demo.press()
        demo.release()
        self.rested(demo)

    def test_a_storm_of_input_leaves_it_answering_and_at_rest(self):
        demo = self.start("six.png", "city.png")
        left, top = demo.geometry()[:2]
        rng = random.Random(29)
        keys = list("lgomhnN0") + ["shift+equal", "minus", "question", "bracketleft",
                                   "bracketright"]
        commands = []
        for _ in range(1500):
            r = rng.random()
            if r < 0.3:
                commands.append(["key", rng.choice(keys)])
            elif r < 0.7:
                commands.append(["mousemove", left + rng.randrange(640), top + rng.randrange(480)])
            elif r < 0.8:
                commands.append(["mousedown", rng.choice((1, 1, 2))])
            elif r < 0.9:
                commands.append(["mouseup", rng.choice((1, 1, 2))])
            else:
                commands.append(["click", rng.choice((4, 5))])
        self.x.xdotool("windowfocus", "--sync", demo.window)
        for start in range(0, len(commands), 100):
            self.x.xdotool(*[word for command in commands[start:start + 100] for word in command])
        self.x.xdotool("mouseup", 1, "mouseup", 2)
        demo.move(320, 420)
        demo.press()  # stops any spin
        demo.release()
        self.rested(demo)
        self.assertTrue(demo.alive())
        time.sleep(0.5)
        used = cpu_seconds(demo.process.pid)
        time.sleep(2)
        self.assertLess(cpu_seconds(demo.process.pid) - used, 0.03)
        mode = demo.title()
        demo.key("l")
        poll(lambda: demo.title() != mode, 10, "the next mode in the title")
        demo.key("q")
        self.assertEqual(demo.process.wait(timeout=10), 0)

    def test_no_cpu_at_rest(self):
        demo = self.start("city.png")
        for action in (lambda: None, lambda: self.orbit(demo, 120, 30),
                       lambda: self.after_key(demo, "bracketright")):
            action()
            self.rested(demo)
            time.sleep(0.5)  # the last timers run out
            used = cpu_seconds(demo.process.pid)
            time.sleep(3)
            self.assertLess(cpu_seconds(demo.process.pid) - used, 0.03)


def tearDownModule():
    Worlds.remove()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    WORLD_VIEW, MAKE_PANORAMA = map(os.path.abspath, sys.argv[1:3])
    Worlds.make()
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
