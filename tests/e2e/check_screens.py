#!/usr/bin/env python3
"""Checks a screenshot of the player's client area (836 x 619) for what the layout puts where.

    check_screens.py web|player screenshot.png
Prints each check; exits 1 when one fails.
"""
import os
import subprocess
import sys


def load(path):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each followed by white space
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    w, h = int(fields[1]), int(fields[2])
    data = ppm[pos + 1:]
    return w, h, data


def rim_error(s, path, left, top, size, zoom_path=None):
    """Mean and largest colour difference, over the rim of a picture (pixels it covers in part),
    between the screenshot at (left, top) and the picture shrunk to size x size by ImageMagick's
    pixel-averaging -scale and laid over the background beside it on the same row."""
    # four bytes a pixel, straight RGBA
    data = subprocess.run(["convert", path, "-scale", "%dx%d!" % (size, size), "-depth", "8",
                           "rgba:-"], check=True, capture_output=True).stdout
    errors = []
    ref = []
    for y in range(size):
        bg = s.px(left - 4, top + y)
        for x in range(size):
            r, g, b, a = data[(y * size + x) * 4:(y * size + x) * 4 + 4]
            want = tuple(round(c * a / 255 + k * (255 - a) / 255) for c, k in zip((r, g, b), bg))
            ref.append(want)
            if 25 < a < 230:
                got = s.px(left + x, top + y)
                errors.append(sum(abs(p - q) for p, q in zip(got, want)) / 3)
    if zoom_path:
        # The screenshot's picture beside the reference, eight times enlarged, for a look.
        rows = []
        for y in range(size):
            row = [s.px(left + x, top + y) for x in range(size)] + [(0, 0, 0)] * 2
            row += ref[y * size:(y + 1) * size]
            rows.append(bytes(c for p in row for c in p))
        ppm = b"P6 %d %d 255\n" % (2 * size + 2, size) + b"".join(rows)
        subprocess.run(["convert", "ppm:-", "-filter", "point", "-resize", "800%", zoom_path],
                       input=ppm, check=True)
    return sum(errors) / max(1, len(errors)), max(errors, default=0)


class Shot:
    def __init__(self, path):
        self.w, self.h, self.data = load(path)

    def px(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, box, pred):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pred(self.px(x, y)))


def light(p):  # the pictures' white and pale gold
    return min(p) > 150


def dark(p):
    return max(p) < 90


def bronze(p):  # the player buttons' discs and the time and volume texts
    r, g, b = p
    return r > 100 and r > b + 30 and g > b


def white(p):
    return min(p) > 200


def main():
    mode, path = sys.argv[1], sys.argv[2]
    s = Shot(path)
    checks = []

    def check(name, ok):
        checks.append(ok)
        print(("ok   " if ok else "FAIL ") + name)

    check("client area is 836 x 619", (s.w, s.h) == (836, 619))
    # The tool bar: two buttons with pictures at x 5 and 95, nothing where the hidden ones stand.
    check("home picture in btnWeb", s.count((20, 2, 70, 52), light) > 300)
    check("play-list picture in btnList", s.count((110, 2, 160, 52), light) > 300)
    check("no picture where btnMenu would stand", s.count((200, 2, 250, 52), light) == 0)
    check("no picture where btnTools would stand", s.count((290, 2, 340, 52), light) == 0)
    check("tool bar is dark", s.count((400, 10, 800, 60), dark) > 0.9 * 400 * 50)
    check("tool button texts under the pictures", s.count((5, 56, 175, 74), light) > 20)
    # Where panels meet: the tool bar ends in a dark line all across.
    luma = lambda p: (3 * p[0] + 6 * p[1] + p[2]) / 10
    row = lambda y, x0=0, x1=836: [luma(s.px(x, y)) for x in range(x0, x1)]
    check("tool bar ends in a dark line",
          all(v < 12 for v in row(73, 400)) and min(row(72, 400)) > max(row(73, 400)) + 15)
    if mode == "web":
        check("browser fills the rest", s.count((0, 80, 836, 619), white) > 0.95 * 836 * 539)
    else:
        x0 = 836 - 340
        buttons = {"btnLast": (21, 24, 30), "btnPlay": (71, 19, 40), "btnNext": (129, 24, 30),
                   "btnV": (183, 24, 30), "btnvMin": (230, 24, 30), "btnvMax": (278, 24, 30)}
        for name, (left, top, size) in buttons.items():
            box = (x0 + left, 549 + top, x0 + left + size, 549 + top + size)
            check(name + " picture in place", s.count(box, bronze) > size * size // 4)
        # The play button's rim is as smooth as the picture shrunk with a known area filter.
        play = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images",
                            "play.png")
        mean, worst = rim_error(s, play, x0 + 72, 549 + 20, 38,
                                os.path.splitext(path)[0] + "-rim.png")
        check("btnPlay rim matches an area-filtered reference (mean %.1f, worst %.1f)"
              % (mean, worst), mean < 8 and worst < 40)
        check("nothing between btnPlay and btnNext",
              s.count((x0 + 113, 549 + 24, x0 + 127, 549 + 54), bronze) == 0)
        check("title text on the left", s.count((10, 559, 332, 609), white) > 50)
        check("time text", s.count((332, 559, 436, 609), bronze) > 30)
        check("volume text", s.count((436, 559, 486, 609), bronze) > 10)
        check("album area is the dark scene", s.count((0, 80, 836, 540), white) == 0)
        # The album area and the player bar each start with a light line: bevelled joins.
        for name, y in (("album area", 74), ("player bar", 549)):
            edge, above, below = row(y), row(y - 1), row(y + 2)
            check(name + " starts with a light line",
                  max(edge) - min(edge) <= 2 and min(edge) > max(above) + 10
                  and min(edge) > max(below) + 10)
    sys.exit(0 if all(checks) else 1)


if __name__ == "__main__":
    main()
