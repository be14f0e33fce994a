#!/usr/bin/env python3
"""The command-line conventions of tgainfo, as one table (make_map's are in
tests/make_map/command_line_test.cpp).

    cli_table.py PROGRAM VERSION

runs every case against PROGRAM, tgainfo, in a fresh
directory holding the fixtures, and checks the exit status, both output
streams and the files afterwards: only the files a case names may appear,
everything that was there stays byte for byte as it was, so a failed write
shows by any partial or temporary file it leaves. Write errors come from a
1 KiB file-size limit (bash's ulimit -f, SIGXFSZ ignored) and /dev/full.
"""
import errno
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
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
    existing: Dict[str, bytes] = field(default_factory=dict)  # files made first
    limit: Optional[str] = None  # "ulimit": 1 KiB, SIGXFSZ ignored; "ulimit-default": not ignored
    stdout_to: Optional[str] = None  # "/dev/full", or a file name in the directory
    shell: Optional[str] = None  # a bash pipeline with $TOOL, instead of args
    as_other_user: bool = False  # run unprivileged (for a permission check)


def reason(code):
    return os.strerror(code)


def usage_then(usage_text, problem):
    """The usage on standard error, then tgainfo's one line on what was wrong."""
    return lambda got: got.startswith(usage_text) and got.endswith(f"tgainfo: {problem}\n")


def tgainfo_cases(version):
    usage_text = "usage: tgainfo FILE [-v LEVEL] [--no-flip] [-o OUT.png]\n"
    usage = starts(usage_text)
    record = ("size: 2 x 2\ncomponents: 3\nformat: true-colour B, G, R (GL_BGR_EXT)\n"
              "colour-map entries: 0\nfirst row: top of the picture\n")
    old = b"an older picture"
    cases = [
        Case("help", ["--help"], 0, usage),
        Case("help short", ["-h"], 0, usage),
        Case("help among other words", ["good.tga", "-v", "0", "--help"], 0, usage),
        Case("version", ["--version"], 0, exactly(f"tgainfo {version}\n")),
        Case("level 0 to 3", ["good.tga", "-v", "3"], 0, contains(record)),
        Case("-- ends the options", ["-v", "0", "--", "-x.tga"], 0, exactly(record)),
        Case("writes a PNG", ["good.tga", "-v", "0", "-o", "out.png"], 0,
             exactly(record + "written: out.png\n"), creates={"out.png": is_png}),
        Case("replaces an older PNG", ["good.tga", "-v", "0", "-o", "out.png"], 0,
             exactly(record + "written: out.png\n"), creates={"out.png": is_png},
             existing={"out.png": old}),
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
        # -o naming the input, however spelled.
        Case("-o the input", ["good.tga", "-o", "good.tga"], 1, EMPTY,
             contains('tgainfo: -o "good.tga" names the input file')),
        Case("-o the input spelled otherwise", ["good.tga", "-o", "./good.tga"], 1,
             EMPTY, contains("names the input file")),
        # Write errors.
        Case("stdout /dev/full", ["good.tga", "-v", "0"], 1,
             err=exactly(f"tgainfo: cannot write standard output: {reason(errno.ENOSPC)}\n"),
             stdout_to="/dev/full"),
        Case("help to /dev/full", ["--help"], 1, err=contains("standard output"),
             stdout_to="/dev/full"),
        Case("version to /dev/full", ["--version"], 1, err=contains("standard output"),
             stdout_to="/dev/full"),
        Case("stdout over the size limit", ["packets.tga", "-v", "3"], 1,
             err=exactly(f"tgainfo: cannot write standard output: {reason(errno.EFBIG)}\n"),
             limit="ulimit", stdout_to="log", creates={"log": lambda data: len(data) <= 1024}),
        Case("PNG over the size limit", ["noise.tga", "-v", "0", "-o", "out.png"], 1,
             err=exactly(f'tgainfo: cannot write "out.png": {reason(errno.EFBIG)}\n'),
             limit="ulimit"),
        Case("PNG over the size limit, older PNG kept",
             ["noise.tga", "-v", "0", "-o", "out.png"], 1, err=contains(reason(errno.EFBIG)),
             existing={"out.png": old}, limit="ulimit"),
        Case("PNG over the size limit, SIGXFSZ not ignored",
             ["noise.tga", "-v", "0", "-o", "out.png"], 1, err=contains(reason(errno.EFBIG)),
             limit="ulimit-default"),
        Case("PNG into a missing folder", ["good.tga", "-v", "0", "-o", "no/out.png"], 1,
             err=exactly(f'tgainfo: cannot write "no/out.png": {reason(errno.ENOENT)}\n')),
    ]
    # Each usage error: the usage, then what was wrong.
    usage_errors = {
        "no file": ([], "no FILE given"),
        "-v without level": (["good.tga", "-v"], "-v needs a level"),
        "-v before nothing": (["-v"], "-v needs a level"),
        "level 4": (["good.tga", "-v", "4"], 'bad level for -v: "4" (0 to 3)'),
        "level x": (["good.tga", "-v", "x"], 'bad level for -v: "x" (0 to 3)'),
        "level empty": (["good.tga", "-v", ""], 'bad level for -v: "" (0 to 3)'),
        "level ' +2'": (["good.tga", "-v", " +2"], 'bad level for -v: " +2" (0 to 3)'),
        "level +2": (["good.tga", "-v", "+2"], 'bad level for -v: "+2" (0 to 3)'),
        "level -0": (["good.tga", "-v", "-0"], 'bad level for -v: "-0" (0 to 3)'),
        "level 01": (["good.tga", "-v", "01"], 'bad level for -v: "01" (0 to 3)'),
        "level '2 '": (["good.tga", "-v", "2 "], 'bad level for -v: "2 " (0 to 3)'),
        "level with escape": (["good.tga", "-v", "\x1b[31m"], 'bad level for -v: "\\x1b[31m" (0 to 3)'),
        "unknown option": (["good.tga", "--bogus"], 'unknown option "--bogus"'),
        "option-like file": (["-x.tga"], 'unknown option "-x.tga"'),
        "stray argument": (["good.tga", "good.tga"], 'more than one FILE ("good.tga" and "good.tga")'),
        "-o without file": (["good.tga", "-o"], "-o needs a file name"),
        "-o without input": (["-o", "out.png"], "no FILE given"),
        "-o option-like": (["good.tga", "-o", "-x.png"], "-o needs a file name"),
        "-o --": (["good.tga", "-o", "--", "out.png"], "-o needs a file name"),
        "-o empty": (["good.tga", "-o", ""], "-o needs a file name"),
        "second output": (["good.tga", "-o", "out.png", "-o", "out2.png"], "-o given twice"),
        "-o after --": (["--", "good.tga", "-o", "out.png"], 'more than one FILE ("good.tga" and "-o")'),
    }
    for name, (args, problem) in usage_errors.items():
        cases.append(Case("usage: " + name, args, 2, EMPTY,
                          usage_then(usage_text, problem)))
    return cases


def snapshot(directory):
    """Every entry in the directory: file bytes, or None for a folder."""
    entries = {}
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isdir(path):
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
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    os.mkdir(os.path.join(directory, "folder"))
    os.mkdir(os.path.join(directory, "two\nlines"))
    locked = os.path.join(directory, "locked.tga")
    shutil.copy(os.path.join(directory, "good.tga"), locked)
    os.chmod(locked, 0)


def as_other_user(case):
    """root reads any file: a permission check needs an ordinary user."""
    return case.as_other_user and os.geteuid() == 0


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
        words = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *words]
    return words


def run_case(case, program):
    """Returns a list of what went wrong."""
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)
        prepare(directory, case)
        if as_other_user(case):
            # A copy the other user can reach, wherever the build tree is.
            program = shutil.copy(program, os.path.join(directory, "program"))
        before = snapshot(directory)
        stdout = subprocess.PIPE
        if case.stdout_to is not None:
            stdout = open(case.stdout_to if case.stdout_to.startswith("/")
                          else os.path.join(directory, case.stdout_to), "wb")
        try:
            result = subprocess.run(command(case, program), cwd=directory, stdin=subprocess.DEVNULL,
                                    stdout=stdout, stderr=subprocess.PIPE, timeout=60,
                                    env=dict(os.environ, TOOL=program, LC_ALL="C.UTF-8"))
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
    program, version = sys.argv[1:3]
    program = os.path.abspath(program)
    cases = tgainfo_cases(version)
    failures = 0
    for case in cases:
        problems = run_case(case, program)
        shown = " ".join(a if a.isprintable() and a and " " not in a else repr(a)
                         for a in case.args)
        if problems:
            failures += 1
            print(f"FAIL {case.name} [{case.shell or shown}]: " + "; ".join(problems))
        else:
            print(f"ok   {case.name}")
    print(f"tgainfo: {len(cases) - failures} of {len(cases)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
