#!/usr/bin/python3
"""A storm of real X events at the real program on a virtual display.

    window_storm.py SPHERE_MAP MAKE_MAP [--seed N] [--batches N]

Batches of random input go out through one xdotool invocation each: keys of
many keysyms (the command keys among them, with and without modifiers),
pointer moves over the window and anywhere on the screen, presses and
releases of buttons 1 to 3 (some with shift held), wheel clicks, drags,
right-button menu openings, and window moves and resizes down to 1 x 1.
After every batch the program must still be running; every few batches it
must still draw: with the window back at 640 x 480 and any open menu
closed, the picture shows the teapot on the white background and changes
when wire mode is toggled.

The checks do not rely on knowing the viewer's modes, which random menu
choices and keys change: "b", a plain left click at the point that maps to
scale 1, "r" and the same click again give a unit-scale teapot whatever the
rotation mode was.
"""

import argparse
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import xsession  # noqa: E402
from xsession import frames_differ, is_blank, pixels  # noqa: E402

SCREEN = (1280, 1024)
DEFAULT_SEED = 20240611
EVENTS_PER_BATCH = 90
CHECK_EVERY = 5
# The pointer here with both smear flags on stretches the teapot by 1 along
# both axes: the 640 x 480 reference area spans 5 units from its centre.
UNIT_SCALE = (448, 336)

# Lock keys are left out: a Caps Lock left on would turn the check's command
# keys into upper case, which the viewer ignores.
PLAIN_KEYS = (
    [chr(c) for c in range(ord("a"), ord("z") + 1)]
    + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    + [str(d) for d in range(10)]
    + ["space", "Escape", "Return", "Tab", "BackSpace", "Delete", "Insert", "Home", "End",
       "Prior", "Next", "Left", "Right", "Up", "Down", "minus", "equal", "comma", "period",
       "slash", "backslash", "semicolon", "apostrophe", "bracketleft", "bracketright", "grave",
       "exclam", "at", "numbersign", "dollar", "percent", "asciicircum", "ampersand",
       "asterisk", "parenleft", "parenright", "KP_Enter", "KP_Add", "KP_5", "Menu", "Pause"]
    + [f"F{n}" for n in range(1, 13)]
)
COMMAND_KEYS = list("bfrswxy")
TINY_SIZES = [(1, 1), (1, 40), (40, 1), (2, 2), (3, 2), (17, 9), (120, 70)]
MODIFIERS = ["shift", "ctrl", "alt", "super"]


class Layout:
    """Where the window is and how big during one batch."""

    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def pick_layout(rng, number):
    """The first batches go through every kind of layout once; after that
    the kinds come at random."""
    kind = number - 1 if number <= 4 else rng.choice([0, 0, 0, 1, 2, 2, 3])
    if kind == 0:
        return Layout(0, 0, 640, 480)
    if kind == 1:
        # Moved away from the corner: the screen's top-left then lies at
        # negative window coordinates.
        return Layout(rng.randrange(200, 600), rng.randrange(150, 500), 640, 480)
    if kind == 2:
        width, height = (1, 1) if number <= 4 else rng.choice(TINY_SIZES)
        return Layout(rng.randrange(0, 400), rng.randrange(0, 400), width, height)
    return Layout(0, 0, rng.randrange(700, SCREEN[0]), rng.randrange(500, SCREEN[1]))


class Batch:
    """One xdotool command line of chained commands."""

    def __init__(self, rng, window, layout):
        self.rng, self.window, self.layout = rng, window, layout
        self.args = ["windowsize", window, layout.width, layout.height,
                     "windowmove", window, layout.x, layout.y,
                     "windowfocus", window]
        self.events = 0
        self.held = set()

    def add(self, *args, events=1):
        self.args += list(args)
        self.events += events

    def point(self):
        """A screen point: over the window, just around it, or anywhere."""
        rng, lay = self.rng, self.layout
        kind = rng.random()
        if kind < 0.5:
            return (lay.x + rng.randrange(max(lay.width, 1)),
                    lay.y + rng.randrange(max(lay.height, 1)))
        if kind < 0.7:
            return (min(max(lay.x + rng.randrange(-80, lay.width + 80), 0), SCREEN[0] - 1),
                    min(max(lay.y + rng.randrange(-80, lay.height + 80), 0), SCREEN[1] - 1))
        if kind < 0.9:
            return rng.randrange(SCREEN[0]), rng.randrange(SCREEN[1])
        return rng.choice([(0, 0), (SCREEN[0] - 1, 0), (0, SCREEN[1] - 1),
                           (SCREEN[0] - 1, SCREEN[1] - 1)])

    def move(self):
        self.add("mousemove", *self.point())

    def key(self):
        rng = self.rng
        name = rng.choice(COMMAND_KEYS if rng.random() < 0.4 else PLAIN_KEYS)
        if rng.random() < 0.2:
            name = f"{rng.choice(MODIFIERS)}+{name}"
        self.add("key", "--delay", 1, name)

    def button(self):
        button = self.rng.choice([1, 1, 2, 3])
        if button in self.held:
            self.held.discard(button)
            self.add("mouseup", button)
        else:
            self.held.add(button)
            self.add("mousedown", button)

    def drag(self):
        rng = self.rng
        shift = rng.random() < 0.3
        if shift:
            self.add("keydown", "shift", events=0)
        self.held.discard(1)  # the drag's own release lets go of it
        self.add("mousemove", *self.point(), "mousedown", 1, events=2)
        for _ in range(rng.randrange(3, 12)):
            self.move()
        self.add("mouseup", 1)
        if shift:
            self.add("keyup", "shift", events=0)

    def wheel(self):
        self.add("click", self.rng.choice([4, 5]), events=2)

    def menu(self):
        """Opens the pop-up menu, perhaps moves over it and lets go (which
        may choose an entry), presses Escape, which the program must take
        while a menu is up although it does not close it, and then clicks
        in the window away from the menu, which closes a menu still open."""
        rng, lay = self.rng, self.layout
        if lay.width < 320 or lay.height < 320:
            return
        mx = lay.x + rng.randrange(60, lay.width - 250)
        my = lay.y + rng.randrange(60, lay.height - 230)
        self.add("mousemove", mx, my, "mousedown", 3, events=2)
        if rng.random() < 0.5:
            self.add("mousemove", mx + rng.randrange(10, 200), my + rng.randrange(5, 200))
        self.add("mouseup", 3, "key", "Escape", "mousemove", mx - 40, my - 40, "click", 1,
                 events=5)

    def resize(self):
        """A resize and back, to a tiny size half the time."""
        rng, lay = self.rng, self.layout
        if rng.random() < 0.5:
            width, height = rng.choice(TINY_SIZES)
        else:
            width, height = rng.randrange(1, SCREEN[0]), rng.randrange(1, SCREEN[1])
        self.add("windowsize", self.window, width, height)
        self.add("windowsize", self.window, lay.width, lay.height, events=0)

    def fill(self, count):
        actions = [(self.move, 30), (self.key, 22), (self.button, 14), (self.drag, 12),
                   (self.wheel, 3), (self.menu, 3), (self.resize, 2)]
        functions, weights = zip(*actions)
        while self.events < count:
            self.rng.choices(functions, weights)[0]()
        for button in sorted(self.held):
            self.add("mouseup", button)
        self.held.clear()
        return self


def menus_shown(x):
    """(x, y, width, height) of every pop-up menu window mapped on the display."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                             f"^{xsession.MENU_TITLE}$"], env=x.env, capture_output=True,
                            text=True, timeout=xsession.DEFAULT_TIMEOUT)
    menus = []
    for window in result.stdout.split():
        try:
            shell = x.xdotool("getwindowgeometry", "--shell", window)
        except RuntimeError:  # unmapped or gone since the search
            continue
        values = dict(line.split("=", 1) for line in shell.split())
        menus.append(tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")))
    return menus


def off_menus(menus, points):
    """The first of points that no menu covers."""
    for px, py in points:
        if not any(mx - 5 <= px < mx + w + 5 and my - 5 <= py < my + h + 5
                   for mx, my, w, h in menus):
            return px, py
    return points[0]


MENU_POINTS = [(300, 100), (20, 20), (20, 260), (400, 260), (600, 20), (100, 120)]


def close_menus(x, attempts=5):
    """Closes any pop-up menu; the window is at (0, 0) and 640 x 480. A left
    click in the window off an open menu closes it. The toolkit can lose
    track of a menu whose window was resized or moved under it and leave it
    shown, so first a right click off every menu shown opens it afresh under
    the pointer, where it is sure to be the open one."""
    for _ in range(attempts):
        menus = menus_shown(x)
        if not menus:
            return
        at = off_menus(menus, MENU_POINTS)
        x.xdotool("mousemove", *at, "click", 3)
        try:
            xsession.poll(lambda: any(m[0] == at[0] and 0 <= m[1] - at[1] <= 8
                                      for m in menus_shown(x)), 5, "the menu to reopen")
            x.xdotool("mousemove", *off_menus(menus_shown(x), MENU_POINTS), "click", 1)
            xsession.poll(lambda: not menus_shown(x), 5, "the menu to close")
            return
        except xsession.Timeout:
            continue
    raise xsession.Timeout(f"a menu stays open: {menus_shown(x)}")


def end_and_read(demo):
    """Ends the program by its PID and returns what it printed."""
    if demo.alive():
        demo.process.terminate()
    try:
        demo.process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        demo.process.kill()
        demo.process.wait()
    output = demo.process.stdout.read().decode(errors="replace")
    demo.close()
    return output


def normalise(x, demo):
    """Back to 640 x 480 at (0, 0), no menu open, a unit-scale teapot."""
    x.xdotool("windowsize", "--sync", demo.window, 640, 480)
    x.xdotool("windowmove", "--sync", demo.window, 0, 0)
    xsession.poll(lambda: demo.geometry() == (0, 0, 640, 480), what="the window back at 640x480")
    close_menus(x)
    demo.key("b")
    demo.click(*UNIT_SCALE)
    demo.key("r")
    demo.click(*UNIT_SCALE)


def check_drawing(x, demo, label):
    normalise(x, demo)

    def teapot_on_white(frame):
        if is_blank(frame):
            return False
        drawn = pixels(frame).drawn_fraction()
        corner = frame.getpixel((2, 2))
        return 0.0005 < drawn < 0.6 and min(corner) > 235
    before = demo.wait_until(teapot_on_white, what=f"the teapot on white ({label})")
    demo.key("w")
    demo.wait_until(lambda frame: frames_differ(frame, before) and teapot_on_white(frame),
                    what=f"a redraw after the wire-mode key ({label})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sphere_map")
    parser.add_argument("make_map")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--batches", type=int, default=40)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    print(f"window storm seed {options.seed}, {options.batches} batches", flush=True)

    started = time.monotonic()
    events = checks = 0
    with xsession.XSession(*SCREEN) as x:
        demo = x.start_demo(options.sphere_map, make_map=options.make_map)
        check_drawing(x, demo, "before the storm")
        for number in range(1, options.batches + 1):
            layout = pick_layout(rng, number)
            batch = Batch(rng, demo.window, layout).fill(EVENTS_PER_BATCH)
            try:
                x.xdotool(*batch.args)
            except RuntimeError:
                if demo.alive():
                    raise
            events += batch.events
            if not demo.alive():
                output = end_and_read(demo)
                raise SystemExit(f"FAIL: the program died in batch {number} ({layout}), "
                                 f"exit {demo.process.returncode}: {output!r}")
            if number % CHECK_EVERY == 0 or number == options.batches:
                check_drawing(x, demo, f"after batch {number}")
                checks += 1
        output = end_and_read(demo)
        if output:
            raise SystemExit(f"FAIL: the program printed {output!r}")
    elapsed = time.monotonic() - started
    print(f"{events} events in {options.batches} batches, {checks} drawing checks, "
          f"{elapsed:.1f} s")


if __name__ == "__main__":
    main()
