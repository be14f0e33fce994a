"""Drive the demo in a real X window on a virtual display of its own.

Everything here runs real programs: Xvfb for the display, the demo itself,
xdotool for input events and window changes, and Pillow's X grabber for the
pixels. Every wait polls for a condition with a deadline; nothing relies on
a bare fixed sleep, so the checks hold on a slow or busy machine.

Typical use::

    with XSession() as x:
        demo = x.start_demo(sphere_map, make_map)   # waits for the first frame
        demo.key("w")
        frame = demo.wait_for_change(demo.last_frame)
        demo.drag((320, 240), (100, 240))
        demo.resize(1280, 480)

API:

XSession(width=1280, height=1024)
    A fresh Xvfb on the first free display from :50 upward, so that tests
    can run side by side. ``display`` is its name (":51"), ``env`` the
    environment for programs that should use it. ``close()`` (or leaving the
    ``with`` block, or the interpreter exiting) ends everything it started,
    each by its own PID.
XSession.start_demo(program, make_map=None, map_bytes=None, args=(), workdir=None,
                   title=WINDOW_TITLE)
    Makes a working directory (a fresh temporary one unless given), writes
    "map.tga" there (with make_map, or the given bytes; with neither, the
    directory keeps the map it has), starts the program in it and returns a ``Demo``
    once the window is mapped, moved to (0, 0) and showing a frame. Run one
    demo at a time: every window is moved to the same place. title: a
    regular expression (xdotool's) the window's title matches.
XSession.run_to_exit(program, map_bytes=None, make_map=None, timeout=20)
    For start-up failures: runs the program in a fresh directory and returns
    (exit status, standard output, standard error).
XSession.xdotool(*args)
    Runs one xdotool command on this display and returns its output.
XSession.grab_screen(bbox=None)
    The whole screen (or the box) as an RGB PIL image.
window_geometry(session, window)
    (x, y, width, height) of any window on the session's display.

Demo (returned by start_demo)
    ``window`` the X window id, ``process`` the Popen, ``workdir`` its
    directory, ``started``/``first_frame_at`` monotonic times of the start
    and of the first frame seen, ``last_frame`` the last grab.
    geometry()                  -> (x, y, width, height) of the window
    grab()                      -> RGB PIL image of the window's area
    wait_for_change(ref, ...)   -> first grab that differs from ref
    wait_until(predicate, ...)  -> first grab for which predicate holds
    wait_for_stable(settle=0.3) -> a grab that stays unchanged for settle s
    key(name)                   send one key (xdotool key names: "w", "space")
    move(x, y), press(button), release(button)   raw pointer events
    drag(start, end, button=1, steps=10)          press, move in steps, release
    click(x, y, button=1)
    menu_entry_geometry()       -> (x, y, width, entry height) of the open
                                   pop-up menu's first entry, on the screen
    choose_menu_entry(index, at=(x, y))            right-button menu choice,
                                                   index counted from 0
    resize(width, height)       and wait until the window has that size
    close()                     end the program by its PID

Frames from grab() are PIL images. ``pixels(frame)`` gives statistics over
one (drawn fraction, bounding box, centroid, colours, the drawn mask);
``overlap(mask_a, mask_b)`` compares two shapes, ``mean_difference(a, b)``
two pictures, ``frames_differ(a, b)`` says whether anything visibly moved.
"""

import atexit
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image, ImageChops, ImageGrab

DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.02
WINDOW_TITLE = "various stuff- sphere mapping"
MENU_TITLE = "freeglut menu"

_live_processes = []


def _end_process(process, grace=3.0):
    """Ends one process we started: SIGTERM, then SIGKILL after a grace period."""
    if process.poll() is None:
        try:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        except ProcessLookupError:
            pass
    for stream in (process.stdout, process.stderr):
        if stream is not None:
            stream.close()
    if process in _live_processes:
        _live_processes.remove(process)


@atexit.register
def _end_all():
    for process in reversed(list(_live_processes)):
        _end_process(process)


def _spawn(args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    _live_processes.append(process)
    return process


class Timeout(AssertionError):
    """A condition did not come true before its deadline."""


def poll(condition, timeout=DEFAULT_TIMEOUT, what="condition"):
    """Calls condition() until it returns something truthy; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL_INTERVAL)


def frames_differ(a, b, threshold=24, min_pixels=20):
    """True when more than min_pixels pixels differ by more than threshold
    in some channel: small enough to see a one-degree turn, big enough to
    ignore noise."""
    if a.size != b.size:
        return True
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > threshold else 0)
    return diff.histogram()[255] > min_pixels


class SessionTestCase(unittest.TestCase):
    """One virtual display per test class, as self.x."""

    @classmethod
    def setUpClass(cls):
        cls.x = XSession()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()


class XSession:
    def __init__(self, width=1280, height=1024, first_display=50):
        self.server = None
        self.demos = []
        self._tempdirs = []
        for number in range(first_display, first_display + 200):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            if self._try_server(number, width, height):
                break
        else:
            raise RuntimeError("no free X display found")
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)

    def _try_server(self, number, width, height):
        # -displayfd makes Xvfb write the display number once it accepts
        # connections; a display taken meanwhile makes it exit instead.
        reader, writer = os.pipe()
        server = _spawn(["Xvfb", f":{number}", "-screen", "0", f"{width}x{height}x24",
                         "-nolisten", "tcp", "-noreset", "-displayfd", str(writer)],
                        pass_fds=(writer,), stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
        os.close(writer)
        answer = b""
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        try:
            while not answer.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([reader], [], [], 0.5)
                if ready:
                    chunk = os.read(reader, 16)
                    if not chunk:
                        break
                    answer += chunk
                elif server.poll() is not None:
                    break
        finally:
            os.close(reader)
        if answer.strip() == str(number).encode():
            self.server = server
            self.display = f":{number}"
            return True
        _end_process(server)
        return False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for demo in list(self.demos):
            demo.close()
        if self.server is not None:
            _end_process(self.server)
            self.server = None
        for path in self._tempdirs:
            shutil.rmtree(path, ignore_errors=True)
        self._tempdirs = []

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=DEFAULT_TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def pointer(self):
        values = dict(item.split(":", 1) for item in self.xdotool("getmouselocation").split())
        return int(values["x"]), int(values["y"])

    def move_pointer(self, x, y):
        """Moves the pointer to screen point (x, y) and waits until it is
        there. (xdotool's own --sync waits long for a move to where the
        pointer already is.)"""
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def grab_screen(self, bbox=None):
        return ImageGrab.grab(bbox=bbox, xdisplay=self.display).convert("RGB")

    def _workdir(self, workdir):
        if workdir is None:
            workdir = tempfile.mkdtemp(prefix="sphere-map-")
            self._tempdirs.append(workdir)
        os.makedirs(workdir, exist_ok=True)
        return workdir

    @staticmethod
    def _write_map(workdir, make_map, map_bytes):
        path = os.path.join(workdir, "map.tga")
        if map_bytes is not None:
            with open(path, "wb") as out:
                out.write(map_bytes)
        elif make_map is not None:
            subprocess.run([make_map, path], check=True, stdout=subprocess.DEVNULL,
                           timeout=DEFAULT_TIMEOUT)

    def start_demo(self, program, make_map=None, map_bytes=None, args=(), workdir=None,
                   timeout=DEFAULT_TIMEOUT, title=f"^{WINDOW_TITLE}$"):
        workdir = self._workdir(workdir)
        self._write_map(workdir, make_map, map_bytes)
        demo = Demo(self, program, list(args), workdir, timeout, title)
        self.demos.append(demo)
        return demo

    def run_to_exit(self, program, map_bytes=None, make_map=None, timeout=20):
        workdir = self._workdir(None)
        self._write_map(workdir, make_map, map_bytes)
        process = _spawn([os.path.abspath(program)], cwd=workdir, env=self.env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = process.communicate(timeout=timeout)
        finally:
            _end_process(process)
        return process.returncode, out, err


def window_geometry(session, window):
    values = dict(line.split("=", 1)
                  for line in session.xdotool("getwindowgeometry", "--shell", window).split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


_geometry = window_geometry


class Demo:
    def __init__(self, session, program, args, workdir, timeout, title):
        self.session = session
        self.workdir = workdir
        self.title_pattern = title
        self.started = time.monotonic()
        self.process = _spawn([os.path.abspath(program), *args], cwd=workdir, env=session.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.window = self._find_window(timeout)
        session.xdotool("windowmove", "--sync", self.window, 0, 0)
        poll(lambda: self.geometry()[:2] == (0, 0), timeout, "the window to move to (0, 0)")
        self.last_frame = self.wait_until(lambda frame: not is_blank(frame), timeout,
                                          "the first frame")
        self.first_frame_at = time.monotonic()

    def _find_window(self, timeout):
        def search():
            if self.process.poll() is not None:
                output = self.process.stdout.read().decode(errors="replace")
                raise RuntimeError(f"demo exited with {self.process.returncode}: {output}")
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                     self.title_pattern], env=self.session.env,
                                    capture_output=True, text=True)
            taken = {demo.window for demo in self.session.demos if demo is not self and demo.alive()}
            ids = [window for window in result.stdout.split() if window not in taken]
            return ids[0] if ids else None
        return poll(search, timeout, "the demo's window")

    # -- state of the window --------------------------------------------------

    def geometry(self):
        """(x, y, width, height) of the window on the screen."""
        return window_geometry(self.session, self.window)

    def title(self):
        return self.session.xdotool("getwindowname", self.window).rstrip("\n")

    def alive(self):
        return self.process.poll() is None

    def grab(self):
        x, y, width, height = self.geometry()
        self.last_frame = self.session.grab_screen((x, y, x + width, y + height))
        return self.last_frame

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="a matching frame"):
        def check():
            if not self.alive():
                raise RuntimeError(f"demo exited with {self.process.returncode}")
            frame = self.grab()
            return frame if predicate(frame) else None
        return poll(check, timeout, what)

    def wait_for_change(self, reference, timeout=DEFAULT_TIMEOUT):
        return self.wait_until(lambda frame: frames_differ(frame, reference), timeout,
                               "the frame to change")

    def wait_for_stable(self, settle=0.3, timeout=DEFAULT_TIMEOUT):
        """The first grab after which the window has not changed for `settle`
        seconds. Only settles what has already arrived: to wait for an
        effect, wait for the effect itself (wait_until)."""
        state = {"frame": self.grab(), "since": time.monotonic()}

        def settled(frame):
            now = time.monotonic()
            if frames_differ(frame, state["frame"], threshold=0, min_pixels=0):
                state.update(frame=frame, since=now)
                return False
            return now - state["since"] >= settle
        self.wait_until(settled, timeout, "the frame to settle")
        return state["frame"]

    # -- input ----------------------------------------------------------------

    def _screen(self, x, y):
        left, top, _, _ = self.geometry()
        return left + x, top + y

    def key(self, name):
        self.session.xdotool("windowfocus", "--sync", self.window)
        self.session.xdotool("key", "--clearmodifiers", name)

    def move(self, x, y):
        """Moves the pointer to window coordinates (x, y)."""
        self.session.move_pointer(*self._screen(x, y))

    def press(self, button=1):
        self.session.xdotool("mousedown", button)

    def release(self, button=1):
        self.session.xdotool("mouseup", button)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.session.xdotool("click", button)

    def drag(self, start, end, button=1, steps=10):
        self.move(*start)
        self.press(button)
        for step in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * step // steps,
                      start[1] + (end[1] - start[1]) * step // steps)
        self.release(button)

    def _menu_windows(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                 f"^{MENU_TITLE}$"], env=self.session.env,
                                capture_output=True, text=True)
        return result.stdout.split()

    def menu_entry_geometry(self, entries=8, timeout=DEFAULT_TIMEOUT):
        """(x, y, width, entry height) of the open pop-up menu's first entry,
        on the screen. The menu's height is its entries plus a thin border
        above and below."""
        def menu():
            for window in self._menu_windows():
                x, y, width, height = window_geometry(self.session, window)
                if height >= entries:
                    entry_height = height // entries
                    border = (height - entry_height * entries) // 2
                    return x, y + border, width, entry_height
            return None
        return poll(menu, timeout, "the pop-up menu")

    def choose_menu_entry(self, index, at=(639, 10), entries=8):
        """Opens the right-button menu at window point `at`, moves to entry
        `index` (from 0) and releases the button there. Returns once the
        menu has closed and the window has redrawn the strip the menu
        covered: pick `at` where the chosen command leaves the picture as it
        was (the default, by the top-right corner, shows the background)."""
        before = self.grab()
        self.move(*at)
        self.press(3)
        try:
            x, y, width, entry_height = self.menu_entry_geometry(entries)
            self.session.move_pointer(x + width // 2, y + entry_height * index + entry_height // 2)
        finally:
            self.release(3)
        poll(lambda: not self._menu_windows(), DEFAULT_TIMEOUT, "the menu to close")
        left, top, win_width, win_height = self.geometry()
        strip = (x - left, y - top, min(x - left + width, win_width),
                 min(y - top + entry_height * entries, win_height))
        self.wait_until(lambda frame: not frames_differ(frame.crop(strip), before.crop(strip),
                                                        threshold=8, min_pixels=0),
                        DEFAULT_TIMEOUT, "the window to redraw under the menu")

    def resize(self, width, height, timeout=DEFAULT_TIMEOUT):
        self.session.xdotool("windowsize", "--sync", self.window, width, height)
        poll(lambda: self.geometry()[2:] == (width, height), timeout,
             f"the window to become {width}x{height}")

    def close(self):
        _end_process(self.process)
        if self in self.session.demos:
            self.session.demos.remove(self)


def is_blank(frame):
    """True for a frame of one colour (no drawing yet, or only the clear)."""
    low, high = zip(*frame.getextrema())
    return low == high


class pixels:
    """Statistics over one frame. White is the background; everything else
    counts as drawn."""

    def __init__(self, frame, white=235):
        self.frame = frame
        self.white = white
        # Drawn means visibly darker than the background in some channel.
        r, g, b = frame.split()
        mask = ImageChops.darker(ImageChops.darker(r, g), b).point(
            lambda v: 255 if v < white else 0)
        self.mask = mask

    def drawn_fraction(self):
        width, height = self.frame.size
        return self.mask.histogram()[255] / (width * height)

    def white_fraction(self):
        return 1.0 - self.drawn_fraction()

    def bbox(self):
        """Bounding box (left, top, right, bottom) of the drawn pixels, or None."""
        return self.mask.getbbox()

    def centroid(self):
        width, height = self.frame.size
        data = self.mask.tobytes()
        count = sx = sy = 0
        for y in range(height):
            row = data[y * width:(y + 1) * width]
            n = row.count(255)
            if n:
                count += n
                sy += y * n
                sx += sum(x for x, v in enumerate(row) if v)
        return (sx / count, sy / count) if count else None

    def colours(self):
        """The drawn pixels' colours with their counts, [(count, (r, g, b))]."""
        drawn = Image.new("RGB", self.frame.size, (255, 255, 255))
        drawn.paste(self.frame, mask=self.mask)
        return [c for c in drawn.getcolors(1 << 24) if c[1] != (255, 255, 255)]


def overlap(mask_a, mask_b):
    """Intersection over union of two drawn-pixel masks (1.0: same shape)."""
    a, b = mask_a.convert("1"), mask_b.convert("1")
    both = ImageChops.logical_and(a, b).convert("L").histogram()[255]
    either = ImageChops.logical_or(a, b).convert("L").histogram()[255]
    return both / either if either else 1.0


def mean_difference(a, b):
    """Mean absolute difference of two same-sized frames, over all channels, 0 to 255."""
    histogram = ImageChops.difference(a, b).convert("L").histogram()
    return sum(value * count for value, count in enumerate(histogram)) / (a.width * a.height)
