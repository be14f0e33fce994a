#!/usr/bin/python3
"""Puts a panorama, its map's upright preview and a screenshot of the teapot
side by side in one picture, all scaled to one height; the screenshot is
cut to the teapot first (what differs from the white background).

    compose_your_world.py PANORAMA.png PREVIEW.png SCREENSHOT.png OUT.png
"""

import os
import sys
import tempfile

from PIL import Image, ImageChops

HEIGHT = 256   # of every part, in pixels: the map's own size
GAP = 12       # white between the parts
MARGIN = 16    # white kept around the teapot


def teapot_only(shot):
    white = Image.new("RGB", shot.size, (255, 255, 255))
    box = ImageChops.difference(shot, white).convert("L").point(lambda v: 255 if v > 8 else 0).getbbox()
    if box is None:
        return shot
    left, top, right, bottom = box
    return shot.crop((max(0, left - MARGIN), max(0, top - MARGIN),
                      min(shot.width, right + MARGIN), min(shot.height, bottom + MARGIN)))


def to_height(image):
    width = max(1, round(image.width * HEIGHT / image.height))
    return image.resize((width, HEIGHT), Image.LANCZOS)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    panorama, preview, shot = (Image.open(name).convert("RGB") for name in argv[:3])
    parts = [to_height(panorama), to_height(preview), to_height(teapot_only(shot))]
    width = sum(part.width for part in parts) + GAP * (len(parts) + 1)
    picture = Image.new("RGB", (width, HEIGHT + 2 * GAP), (255, 255, 255))
    x = GAP
    for part in parts:
        picture.paste(part, (x, GAP))
        x += part.width + GAP
    out = argv[3]
    handle, temporary = tempfile.mkstemp(suffix=".png", dir=os.path.dirname(os.path.abspath(out)))
    try:
        with os.fdopen(handle, "wb") as stream:
            picture.save(stream, "PNG", optimize=True)
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main(sys.argv[1:])
