#!/usr/bin/env python3
"""The command-line conventions of the tools, as one table: the same
rows for tgainfo, make_map and make_panorama (help, version, unknown
options, missing, bad and repeated values, every spelling of a value, empty
file names, links followed or refused), then tgainfo's, make_panorama's and
world_view's own cases (make_map's own are in
tests/make_map/command_line_test.cpp). Every case runs without a display,
so world_view's help, version, usage errors and unreadable first pictures
are all answered before it opens a window.

    cli_table.py VERSION TGAINFO MAKE_MAP MAKE_PANORAMA WORLD_VIEW

runs every case in a fresh directory holding the fixtures, and checks the
exit status, both output streams and the files afterwards: only the files a
case names may appear, everything that was there stays as it was (bytes, or
where a link points), so a failed write shows by any partial or temporary
file it leaves. Write errors come from a 1 KiB file-size limit (bash's
ulimit -f, SIGXFSZ ignored) and /dev/full.
"""
import errno
import os
import random
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional


def tga(width, height, pixels, image_type=2):
    """A 24-bit TGA stored bottom row first."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, width, height, 24, 0)
    return header + pixels


def fixtures():
    noise = random.Random(7)
    # One raw packet per pixel: -v 3 prints a line for each, far more than
    # a pipe holds.
    packets = b"".join(b"\x00" + bytes([i % 256, i // 256 % 256, 7]) for i in range(128 * 64))
    good = tga(2, 2, bytes(range(12)))
    return {
        "good.tga": good,
        "-x.tga": good,
        "noise.tga": tga(64, 64, bytes(noise.randrange(256) for _ in range(64 * 64 * 3))),
        "packets.tga": tga(128, 64, packets, image_type=10),
    }


# Matchers for an output stream.
def exactly(text):
    return lambda got: got == text


def starts(text):
    return lambda got: got.startswith(text)


def contains(text):
    return lambda got: text in got


EMPTY = exactly("")


def is_png(data):
    return data.startswith(b"\x89PNG\r\n\x1a\n")


@dataclass
class Case:
    name: str
    args: List[str]
    status: int
    out: Optional[Callable[[str], bool]] = None  # None: not checked
    err: Optional[Callable[[str], bool]] = EMPTY
    creates: Dict[str, Callable[[bytes], bool]] = field(default_factory=dict)
    # Made first: bytes, ("link", target) or ("hard", name of a file).
    existing: Dict[str, object] = field(default_factory=dict)
    limit: Optional[str] = None  # "ulimit": 1 KiB, SIGXFSZ ignored; "ulimit-default": not ignored
    stdout_to: Optional[str] = None  # "/dev/full", or a file name in the directory
    shell: Optional[str] = None  # a bash pipeline with $TOOL, instead of args
    as_other_user: bool = False  # run unprivileged (for a permission check)


def reason(code):
    return os.strerror(code)


def usage_error(problem, tool="tgainfo"):
    """The tool's one line on what was wrong, then where its usage is."""
    return exactly(f"{tool}: {problem}\nTry '{tool} --help' for more information.\n")


def is_png_of_width(width):
    return lambda data: is_png(data) and struct.unpack(">I", data[16:20])[0] == width


def is_tga_of_side(side):
    return lambda data: len(data) > 18 and struct.unpack("<HH", data[12:16]) == (side, side)


RECORD = ("size: 2 x 2\ncomponents: 3\nformat: true-colour B, G, R (GL_BGR_EXT)\n"
          "colour-map entries: 0\nfirst row: top of the picture\n")


@dataclass
class Tool:
    """What the shared rows need to know of a tool."""
    name: str
    usage: str                  # the start of its usage text
    operand: str                # its one operand, as messages name it
    option: str                 # an option with a value, its short form, a good
    letter: str                 # value (which the run's output shows) and a bad
    good: str                   # one with the range the message names
    bad: str
    expected: str
    flag: str                   # an option without a value
    # The words of a quick run: the value option's words, then the output.
    words: Callable[[List[str], str], List[str]]
    written: Callable[[bytes], bool]          # the output that run writes
    out: Callable[[str], Callable[[str], bool]]  # its standard output, by output name


TOOLS = [
    Tool("tgainfo", "usage: tgainfo [-v LEVEL] [--no-flip] [-o OUT.png] FILE\n", "FILE",
         "--verbose", "-v", "0", "4", "0 to 3", "--no-flip",
         lambda value, output: ["good.tga", *value, "-o", output], is_png,
         lambda output: exactly(RECORD + f"written: {output}\n")),
    Tool("make_map", "usage: make_map [--from PICTURE", "OUT.tga",
         "--size", "-s", "16", "100", "a power of two from 16 to 4096", "--quiet",
         lambda value, output: ["-q", *value, output], is_tga_of_side(16),
         lambda output: EMPTY),
    Tool("make_panorama", "usage: make_panorama [--scene NAME]", "OUT.png",
         "--size", "-s", "16", "15", "an even number from 16 to 8192", None,
         lambda value, output: [*value, output], is_png_of_width(16),
         lambda output: EMPTY),
]


def shared_cases(tool, version):
    """The rows every tool answers the same way."""
    usage = starts(tool.usage)
    opt, letter, good = tool.option, tool.letter, tool.good
    shown_version = exactly(f"{tool.name} {version}\n")

    def run(name, value, output="out.png", **more):
        """A run that succeeds and writes output."""
        more.setdefault("creates", {output: tool.written})
        return Case(name, tool.words(value, output), 0, tool.out(output), **more)

    cases = [
        Case("help", ["--help"], 0, usage),
        Case("help short", ["-h"], 0, usage),
        Case("help after other options", [opt, good, "--help"], 0, usage),
        Case("version", ["--version"], 0, shown_version),
        Case("version short", ["-V"], 0, shown_version),
        Case("help to /dev/full", ["--help"], 1,
             err=exactly(f"{tool.name}: cannot write to standard output\n"), stdout_to="/dev/full"),
        Case("version to /dev/full", ["-V"], 1,
             err=exactly(f"{tool.name}: cannot write to standard output\n"), stdout_to="/dev/full"),
        # Each spelling of a value reaches the tool.
        run("value as --opt=value", [f"{opt}={good}"]),
        run("value as --opt value", [opt, good]),
        run("value as -o value", [letter, good]),
        run("value as -ovalue", [letter + good]),
        # The one writer: links lead to the file they name, or are refused.
        run("a link to a missing file creates that file", [opt, good], "link",
            creates={"made": tool.written}, existing={"link": ("link", "made")}),
        run("a name of 255 bytes", [opt, good], "n" * 251 + ".png"),
        run("an older file is replaced", [opt, good], existing={"out.png": b"older"}),
        Case("a link loop is refused, the links kept", tool.words([opt, good], "link"), 1,
             err=contains(f'{tool.name}: cannot write "link": {reason(errno.ELOOP)}\n'),
             existing={"link": ("link", "other"), "other": ("link", "link")}),
        Case("a link to standard output, closed, is refused", [], 1,
             err=contains(f'{tool.name}: cannot write "link": '),
             existing={"link": ("link", "/proc/self/fd/1")},
             shell='"$TOOL" ' + shlex.join(tool.words([opt, good], "link")) + " >&-"),
        Case("a folder for the output", tool.words([opt, good], "no/out.png"), 1,
             err=contains(f'{tool.name}: cannot write "no/out.png": {reason(errno.ENOENT)}\n')),
    ]
    usage_errors = {
        "unknown option": (["--bogus"], 'unknown option "--bogus"'),
        "unknown option with a value": (["--bogus=1"], 'unknown option "--bogus"'),
        "unknown short option": (["-Z"], 'unknown option "-Z"'),
        "unknown option, escaped": (["--bad\x1b[31m"], 'unknown option "--bad\\x1b[31m"'),
        "needs a value": ([opt], f"{opt} needs a value"),
        "short needs a value": ([letter], f"{opt} needs a value"),
        "an option is no value": ([opt, "--help"], f"{opt} needs a value"),
        "bad value": ([opt, tool.bad], f'bad value for {opt}: "{tool.bad}" (expected {tool.expected})'),
        "bad value with =": ([f"{opt}={tool.bad}"],
                             f'bad value for {opt}: "{tool.bad}" (expected {tool.expected})'),
        "bad short value": ([letter + tool.bad],
                            f'bad value for {opt}: "{tool.bad}" (expected {tool.expected})'),
        "repeated option": ([opt, good, opt, good], f"{opt} given twice"),
        "repeated, short and long": ([letter, good, f"{opt}={good}"], f"{opt} given twice"),
        "repeated output": (["-o", "a.png", "--output", "b.png"], "--output given twice"),
        "a flag takes no value": (["--help=yes"], "--help takes no value"),
        "empty output name": (["-o", ""], 'bad value for --output: "" (expected a file name)'),
        "empty output name with =": (["--output="], 'bad value for --output: "" (expected a file name)'),
        "output name like an option": (["-o", "-x.png"], "--output needs a value"),
        "empty operand": ([""], f'bad value for {tool.operand}: "" (expected a file name)'),
        "two operands": (["a.x", "b.x"], f'more than one {tool.operand} ("a.x" and "b.x")'),
    }
    if tool.flag is not None:
        usage_errors["repeated flag"] = ([tool.flag, tool.flag], f"{tool.flag} given twice")
        usage_errors["a flag with a value"] = ([tool.flag + "=1"], f"{tool.flag} takes no value")
    for name, (args, problem) in usage_errors.items():
        cases.append(Case("usage: " + name, args, 2, EMPTY, usage_error(problem, tool.name)))
    return cases


def tgainfo_cases():
    """tgainfo's own cases: its report, its reasons, the names it shows."""
    record = RECORD
    cases = [
        Case("level 0 to 3", ["good.tga", "-v", "3"], 0, contains(record)),
        Case("-- ends the options", ["-v", "0", "--", "-x.tga"], 0, exactly(record)),
        Case("head -1 ends quietly", [], 0, exactly("TGA: found Original TGA\n"),
             shell='"$TOOL" packets.tga -v 3 | head -1'),
        # The reasons: the reader's line, then the system's on its own line.
        Case("missing file", ["nothing.tga", "-v", "0"], 1,
             exactly('tgainfo: cannot open "nothing.tga"\n'
                     f"tgainfo: reason: {reason(errno.ENOENT)}\n")),
        Case("permission denied", ["locked.tga", "-v", "0"], 1,
             exactly('tgainfo: cannot open "locked.tga"\n'
                     f"tgainfo: reason: {reason(errno.EACCES)}\n"),
             as_other_user=True),
        Case("a directory", ["folder", "-v", "0"], 1,
             exactly('tgainfo: not loaded: TGA: Cannot read footer from "folder"\n'
                     f"tgainfo: reason: {reason(errno.EISDIR)}\n")),
        Case("a pipe", [], 1,
             exactly('tgainfo: not loaded: TGA: Cannot read footer from "/dev/stdin"\n'
                     f"tgainfo: reason: {reason(errno.ESPIPE)}\n"),
             shell='cat good.tga | "$TOOL" /dev/stdin -v 0'),
        # Names are shown without the bytes that would act on a terminal.
        Case("control bytes in a name",
             [os.fsdecode(b"\x1b]0;owned\x07\x9b.tga"), "-v", "0"], 1,
             exactly('tgainfo: cannot open "\\x1b]0;owned\\x07\\x9b.tga"\n'
                     f"tgainfo: reason: {reason(errno.ENOENT)}\n")),
        Case("newline in a name, reader's lines too", ["two\nlines"], 1,
             exactly('TGA: Cannot read footer from "two\\x0alines"\n'
                     'tgainfo: not loaded: TGA: Cannot read footer from "two\\x0alines"\n'
                     f"tgainfo: reason: {reason(errno.EISDIR)}\n")),
        Case("a backslash, so that no name looks escaped", ["a\\x1b.tga", "-v", "0"], 1,
             exactly('tgainfo: cannot open "a\\\\x1b.tga"\n'
                     f"tgainfo: reason: {reason(errno.ENOENT)}\n")),
        Case("UTF-8 shown, its C1 controls not", ["é\u009b.tga", "-v", "0"], 1,
             exactly('tgainfo: cannot open "é\\xc2\\x9b.tga"\n'
                     f"tgainfo: reason: {reason(errno.ENOENT)}\n")),
        # -o naming the input, however spelled or linked.
        Case("-o the input", ["good.tga", "-o", "good.tga"], 1, EMPTY,
             exactly('tgainfo: "good.tga" names the input file; not written\n')),
        Case("-o the input spelled otherwise", ["good.tga", "-o", "./good.tga"], 1,
             EMPTY, contains("names the input file")),
        Case("-o a link to the input", ["good.tga", "-o", "soft.png"], 1, EMPTY,
             contains("names the input file"), existing={"soft.png": ("link", "good.tga")}),
        Case("-o a hard link to the input", ["good.tga", "-o", "hard.png"], 1, EMPTY,
             contains("names the input file"), existing={"hard.png": ("hard", "good.tga")}),
        # Write errors.
        Case("stdout /dev/full", ["good.tga", "-v", "0"], 1,
             err=exactly(f"tgainfo: cannot write standard output: {reason(errno.ENOSPC)}\n"),
             stdout_to="/dev/full"),
        Case("stdout over the size limit", ["packets.tga", "-v", "3"], 1,
             err=exactly(f"tgainfo: cannot write standard output: {reason(errno.EFBIG)}\n"),
             limit="ulimit", stdout_to="log", creates={"log": lambda data: len(data) <= 1024}),
        Case("PNG over the size limit", ["noise.tga", "-v", "0", "-o", "out.png"], 1,
             err=exactly(f'tgainfo: cannot write "out.png": {reason(errno.EFBIG)}\n'),
             limit="ulimit"),
        Case("PNG over the size limit, older PNG kept",
             ["noise.tga", "-v", "0", "-o", "out.png"], 1, err=contains(reason(errno.EFBIG)),
             existing={"out.png": b"an older picture"}, limit="ulimit"),
        Case("PNG over the size limit, SIGXFSZ not ignored",
             ["noise.tga", "-v", "0", "-o", "out.png"], 1, err=contains(reason(errno.EFBIG)),
             limit="ulimit-default"),
    ]
    # Each usage error: the usage, then what was wrong.
    level = 'bad value for --verbose: "{}" (expected 0 to 3)'
    usage_errors = {
        "no file": ([], "no FILE given"),
        "level x": (["good.tga", "-v", "x"], level.format("x")),
        "level empty": (["good.tga", "-v", ""], level.format("")),
        "level ' +2'": (["good.tga", "-v", " +2"], level.format(" +2")),
        "level +2": (["good.tga", "-v", "+2"], level.format("+2")),
        "level -0": (["good.tga", "-v", "-0"], level.format("-0")),
        "level 01": (["good.tga", "-v", "01"], level.format("01")),
        "level '2 '": (["good.tga", "-v", "2 "], level.format("2 ")),
        "level with escape": (["good.tga", "-v", "\x1b[31m"], level.format("\\x1b[31m")),
        "option-like file": (["-x.tga"], 'unknown option "-x.tga"'),
        "-o without input": (["-o", "out.png"], "no FILE given"),
        "-o --": (["good.tga", "-o", "--", "out.png"], "--output needs a value"),
        "-o after --": (["--", "good.tga", "-o", "out.png"], 'more than one FILE ("good.tga" and "-o")'),
    }
    for name, (args, problem) in usage_errors.items():
        cases.append(Case("usage: " + name, args, 2, EMPTY, usage_error(problem)))
    return cases


def make_panorama_cases():
    """make_panorama's own: the scene by name."""
    return [
        Case("the world scene by name", ["--scene", "world", "-s", "16", "out.png"], 0, EMPTY, EMPTY,
             creates={"out.png": is_png_of_width(16)}),
        Case("usage: an unknown scene", ["--scene", "nowhere"], 2, EMPTY,
             lambda got: got.startswith('make_panorama: bad value for --scene: "nowhere" (expected one of world')
             and got.endswith("\nTry 'make_panorama --help' for more information.\n") and got.count("\n") == 2),
        Case("the scenes in --help", ["--help"], 0, contains("--scene NAME         the scene, one of world")),
    ]


WORLD_VIEW = Tool("world_view", "usage: world_view PICTURE... [--projection KIND]", "PICTURE",
                  "--exposure", "-e", "1", "65", "a number from -64 to 64, or auto", None,
                  None, None, None)


def grey_png(width, height):
    """A plain grey PNG, 8-bit RGB."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + b"\x80" * (3 * width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def world_view_cases(version):
    """world_view's own: its help lists the keys; a usage error or a first
    picture that cannot be read ends it before any window (no display is
    set, so an attempt to open one would fail with GLUT's message)."""
    usage_text = WORLD_VIEW.usage

    def refused(name, args, problem):
        return Case("usage: " + name, args, 2, EMPTY, usage_error(problem, "world_view"))

    def unreadable(name, args, picture, existing=None):
        return Case(name, args, 1, EMPTY,
                    lambda got: got.startswith(f"world_view: {picture}: ") and got.count("\n") == 1,
                    existing=existing or {})

    broken_png = b"\x89PNG\r\n\x1a\n" + bytes(40)
    return [
        Case("help", ["--help"], 0, lambda got: got.startswith(usage_text) and
             "Keys and pointer, in the window:" in got and all(
                 line in got for line in ("  left drag   orbit the camera about the object\n",
                                          "  [ ]         exposure down, up by half a stop\n",
                                          "  q Esc       quit\n"))),
        Case("version", ["-V"], 0, exactly(f"world_view {version}\n")),
        Case("help to /dev/full", ["--help"], 1,
             err=exactly("world_view: cannot write to standard output\n"), stdout_to="/dev/full"),
        refused("no picture", [], "no PICTURE given"),
        refused("only GLUT's words", ["--", "-geometry", "10x10"], "no PICTURE given"),
        refused("GLUT's words before --", ["sky.png", "-geometry", "10x10"],
                    'unknown option "-geometry"'),
        refused("empty picture name", ["sky.png", ""], 'bad value for PICTURE: "" (expected a file name)'),
        refused("bad exposure", ["sky.png", "-e", "65"],
                    'bad value for --exposure: "65" (expected a number from -64 to 64, or auto)'),
        refused("bad projection", ["sky.png", "--projection=flat"],
                    'bad value for --projection: "flat" (expected one of auto, equirect, cross, '
                    'angular, mirror-ball)'),
        refused("bad yaw", ["sky.png", "--yaw", "400"],
                    'bad value for --yaw: "400" (expected degrees from -360 to 360)'),
        refused("repeated option", ["sky.png", "--yaw", "1", "--yaw=2"], "--yaw given twice"),
        refused("a face order with no folder", ["sky.png", "--faces", "+x,-x,+y,-y,+z,-z"],
                "--faces applies only to six faces"),
        refused("a turn with no folder", ["sky.png", "good.tga", "--up-turn", "90"],
                "--up-turn applies only to six faces"),
        refused("bad face order", ["folder", "--faces", "px,px,py,ny,pz,nz"],
                'bad value for --faces: "px,px,py,ny,pz,nz" (expected the six faces once each, such as '
                '+x,-x,+y,-y,+z,-z)'),
        refused("bad turn", ["folder", "--down-turn=45"],
                'bad value for --down-turn: "45" (expected 0, 90, 180 or 270)'),
        Case("the faces' options in --help", ["--help"], 0,
             lambda got: all(line in got for line in ("  --faces ORDER ", "  --up-turn DEG ", "  --down-turn DEG "))),
        unreadable("a missing first picture", ["missing.png", "good.tga"], "missing.png"),
        unreadable("a damaged first picture", ["broken.png", "--", "-geometry", "10x10"], "broken.png",
                   {"broken.png": broken_png}),
        unreadable("a first picture whose shape fits no projection", ["wide.png"], "wide.png",
                   {"wide.png": grey_png(30, 10)}),
        unreadable("a name shown escaped", ["bad\x1b[31m.png"], "bad\\x1b[31m.png"),
        unreadable("a folder without a cube's faces", ["folder"], "folder"),
    ]


def snapshot(directory):
    """Every entry in the directory: file bytes, or None for a folder."""
    entries = {}
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.islink(path):
            entries[name] = ("link", os.readlink(path))
        elif os.path.isdir(path):
            entries[name] = None
        else:
            try:
                with open(path, "rb") as f:
                    entries[name] = f.read()
            except PermissionError:  # locked.tga, for an ordinary user
                entries[name] = os.stat(path).st_size
    return entries


def prepare(directory, case):
    for name, data in fixtures().items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    for name, data in case.existing.items():
        path = os.path.join(directory, name)
        if isinstance(data, tuple) and data[0] == "link":
            os.symlink(data[1], path)
        elif isinstance(data, tuple):  # a hard link
            os.link(os.path.join(directory, data[1]), path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    os.mkdir(os.path.join(directory, "folder"))
    os.mkdir(os.path.join(directory, "two\nlines"))
    locked = os.path.join(directory, "locked.tga")
    shutil.copy(os.path.join(directory, "good.tga"), locked)
    os.chmod(locked, 0)


def as_other_user(case):
    """root reads any file: a permission check needs an ordinary user."""
    return case.as_other_user and os.geteuid() == 0


AS_OTHER_USER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def command(case, program):
    if case.shell is not None:
        words = ["bash", "-c", case.shell]
    else:
        words = [program, *case.args]
    if case.limit == "ulimit":
        words = ["bash", "-c", 'trap "" XFSZ; ulimit -f 1; exec "$@"', "bash", *words]
    elif case.limit == "ulimit-default":
        words = ["bash", "-c", 'trap - XFSZ; ulimit -f 1; exec "$@"', "bash", *words]
    if as_other_user(case):
        words = [*AS_OTHER_USER, *words]
    return words


def without_display(env):
    env.pop("DISPLAY", None)
    return env


class Skipped(Exception):
    pass


def run_case(case, program):
    """Returns a list of what went wrong; raises Skipped when the case cannot run here."""
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)
        prepare(directory, case)
        if as_other_user(case):
            # A copy the other user can reach, wherever the build tree is.
            program = shutil.copy(program, os.path.join(directory, "program"))
            if subprocess.run([*AS_OTHER_USER, program, "--version"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode != 0:
                raise Skipped(f"user 65534 cannot run a copy of the program in {directory}")
        before = snapshot(directory)
        stdout = subprocess.PIPE
        if case.stdout_to is not None:
            stdout = open(case.stdout_to if case.stdout_to.startswith("/")
                          else os.path.join(directory, case.stdout_to), "wb")
        try:
            result = subprocess.run(command(case, program), cwd=directory, stdin=subprocess.DEVNULL,
                                    stdout=stdout, stderr=subprocess.PIPE, timeout=60,
                                    env=without_display(dict(os.environ, TOOL=program, LC_ALL="C.UTF-8")))
        finally:
            if stdout is not subprocess.PIPE:
                stdout.close()
        after = snapshot(directory)
        os.chmod(os.path.join(directory, "locked.tga"), 0o600)

    out = (result.stdout or b"").decode("utf-8", "replace")
    err = result.stderr.decode("utf-8", "replace")
    problems = []
    if result.returncode != case.status:
        problems.append(f"exit status {result.returncode}, expected {case.status}")
    if case.out is not None and not case.out(out):
        problems.append(f"standard output {out[:400]!r}")
    if case.err is not None and not case.err(err):
        problems.append(f"standard error {err[:400]!r}")
    for name in sorted(set(before) | set(after)):
        if name in case.creates:
            if name not in after or not case.creates[name](after[name]):
                problems.append(f"{name!r} not written as expected")
        elif name not in after:
            problems.append(f"{name!r} removed")
        elif name not in before:
            problems.append(f"{name!r} left behind")
        elif before[name] != after[name]:
            problems.append(f"{name!r} changed")
    return problems


def main():
    version = sys.argv[1]
    programs = [os.path.abspath(p) for p in sys.argv[2:5]]
    runs = [(tool, program, case) for tool, program in zip(TOOLS, programs)
            for case in shared_cases(tool, version)]
    runs += [(TOOLS[0], programs[0], case) for case in tgainfo_cases()]
    runs += [(TOOLS[2], programs[2], case) for case in make_panorama_cases()]
    runs += [(WORLD_VIEW, os.path.abspath(sys.argv[5]), case) for case in world_view_cases(version)]
    failures = 0
    for tool, program, case in runs:
        try:
            problems = run_case(case, program)
        except Skipped as why:
            print(f"skip {tool.name}: {case.name}: {why}")
            continue
        shown = " ".join(a if a.isprintable() and a and " " not in a else repr(a)
                         for a in case.args)
        if problems:
            failures += 1
            print(f"FAIL {tool.name}: {case.name} [{case.shell or shown}]: " + "; ".join(problems))
        else:
            print(f"ok   {tool.name}: {case.name}")
    print(f"{len(runs) - failures} of {len(runs)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
