"""Decodes TGA files written by independent encoders (Pillow and ImageMagick)
with our reader, through tgainfo -o, and compares the pixels with Pillow's
decoding of the same files and with the picture they were made from.

usage: cross_check.py TGAINFO WORKDIR
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def source_picture():
    """7 x 5 RGBA with runs inside rows, a run across a row end and distinct
    neighbours, so that run-length writers make both kinds of packet."""
    im = Image.new("RGBA", (7, 5))
    pixels = []
    for k in range(35):
        if 5 <= k < 10:
            pixels.append((200, 40, 90, 255))
        elif k % 7 == 3:
            pixels.append((10, 250, 30, 128))
        else:
            pixels.append(((k * 37) % 256, (k * 91) % 256, (k * 13 + 7) % 256, 255 - k))
    im.putdata(pixels)
    return im


def flipped(im):
    return im.transpose(Image.FLIP_TOP_BOTTOM)


def ours(tgainfo, path, png, extra=()):
    result = subprocess.run([tgainfo, path, "-v", "0", "-o", png, *extra],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"tgainfo failed on {path}: {result.stdout}{result.stderr}")
    with Image.open(png) as im:
        im.load()
        return im.copy()


def same(a, b):
    return a.size == b.size and a.mode == b.mode and list(a.getdata()) == list(b.getdata())


def main():
    tgainfo, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    convert = shutil.which("convert")
    if convert is None:
        print("ImageMagick's convert is missing")
        return 1

    rgba = source_picture()
    rgb = rgba.convert("RGB")
    grey = rgba.convert("L")
    palette = rgb.quantize(colors=12)
    source_png = os.path.join(work, "source.png")
    rgba.save(source_png)
    rgb_png = os.path.join(work, "source_rgb.png")
    rgb.save(rgb_png)

    # (name, writer, the picture as it should come out top row first, mode)
    cases = []

    def pillow(name, im, **options):
        path = os.path.join(work, name + ".tga")
        im.save(path, **options)
        return path

    for rle in (False, True):
        compression = {"compression": "tga_rle"} if rle else {}
        suffix = "_rle" if rle else ""
        for orientation in (-1, 1):
            order = "top" if orientation == 1 else "bottom"
            cases.append((f"pillow_rgb_{order}{suffix}",
                          pillow(f"pillow_rgb_{order}{suffix}", rgb, orientation=orientation,
                                 **compression), rgb))
        cases.append((f"pillow_rgba{suffix}", pillow(f"pillow_rgba{suffix}", rgba, **compression),
                      rgba))
        cases.append((f"pillow_grey{suffix}", pillow(f"pillow_grey{suffix}", grey, **compression),
                      grey))
        cases.append((f"pillow_palette{suffix}",
                      pillow(f"pillow_palette{suffix}", palette, **compression),
                      palette.convert("RGB")))

    def magick(name, source, *options):
        path = os.path.join(work, name + ".tga")
        subprocess.run([convert, source, *options, path], check=True, capture_output=True)
        return path

    # Without -orient TopLeft ImageMagick stores the rows top first but leaves
    # descriptor bit 5 clear, so by the format's rule the file is upside down.
    cases += [
        ("magick_rgb", magick("magick_rgb", rgb_png, "-type", "TrueColor"), flipped(rgb)),
        ("magick_rgb_topleft",
         magick("magick_rgb_topleft", rgb_png, "-type", "TrueColor", "-orient", "TopLeft"), rgb),
        ("magick_rgba", magick("magick_rgba", source_png, "-type", "TrueColorAlpha"), flipped(rgba)),
        ("magick_rgb_rle",
         magick("magick_rgb_rle", rgb_png, "-type", "TrueColor", "-compress", "RLE"), flipped(rgb)),
        ("magick_palette", magick("magick_palette", rgb_png, "-type", "Palette"), flipped(rgb)),
        ("magick_grey", magick("magick_grey", rgb_png, "-type", "Grayscale"), None),
    ]

    failures = 0
    for name, path, expected in cases:
        with Image.open(path) as reference:
            reference.load()
            if reference.mode == "P":
                reference = reference.convert("RGB")
            reference = reference.copy()
        decoded = ours(tgainfo, path, os.path.join(work, name + ".png"))
        problems = []
        if not same(decoded, reference):
            problems.append("differs from Pillow's decoding")
        if expected is not None and not same(reference, expected):
            problems.append("Pillow's decoding differs from the source picture")
        # Without flip the record holds the bottom row first; the PNG is
        # still the picture the right way up.
        unflipped = ours(tgainfo, path, os.path.join(work, name + "_noflip.png"), ["--no-flip"])
        if not same(unflipped, reference):
            problems.append("--no-flip turns the PNG upside down")
        status = "ok" if not problems else "FAILED: " + "; ".join(problems)
        print(f"{name}: {reference.mode} {reference.size[0]}x{reference.size[1]} {status}")
        failures += bool(problems)

    print(f"cross-check: {len(cases) - failures} of {len(cases)} files agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
