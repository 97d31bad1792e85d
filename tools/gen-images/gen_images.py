#!/usr/bin/env python3
"""Draws the player's button pictures and its icon.

Every picture is drawn from signed distance functions of a few simple shapes, so edges come out
anti-aliased without any imaging library. Output: 8-bit RGBA PNG files (colour type 6) and a
Windows icon with 16, 32 and 48 pixel images.

    tools/gen-images/gen_images.py [OUT_DIR]     (default: resources/)
"""
import math
import os
import struct
import sys
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


# ---- shapes: each returns the signed distance (negative inside) of point (x, y), in pixels ----

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def box(x0, y0, x1, y1, rad=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - rad, (y1 - y0) / 2 - rad

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        out = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return out + min(max(qx, qy), 0.0) - rad
    return d


def segment(ax, ay, bx, by, r):
    def d(x, y):
        px, py, ex, ey = x - ax, y - ay, bx - ax, by - ay
        h = clamp((px * ex + py * ey) / (ex * ex + ey * ey))
        return math.hypot(px - ex * h, py - ey * h) - r
    return d


def polygon(*pts):
    """Convex polygon, points in either order."""
    edges = []
    n = len(pts)
    area = sum(pts[i][0] * pts[(i + 1) % n][1] - pts[(i + 1) % n][0] * pts[i][1] for i in range(n))
    sign = 1 if area > 0 else -1
    for i in range(n):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        ln = math.hypot(ex, ey)
        edges.append((ax, ay, sign * ey / ln, -sign * ex / ln))  # outward normal

    def d(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return d


def arc(cx, cy, r, w, a0, a1):
    """Ring sector between angles a0..a1 (degrees, 0 = right, counter-clockwise on screen)."""
    rg = ring(cx, cy, r, w)

    def d(x, y):
        a = math.degrees(math.atan2(-(y - cy), x - cx))
        while a < a0:
            a += 360
        if a <= a1:
            return rg(x, y)
        # outside the sector: distance to the nearer end cap
        best = 1e9
        for ang in (a0, a1):
            t = math.radians(ang)
            ex, ey = cx + r * math.cos(t), cy - r * math.sin(t)
            best = min(best, math.hypot(x - ex, y - ey) - w / 2)
        return best
    return d


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


# ---- painting ----

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied RGBA, 0..1

    def fill(self, shape, colour, alpha=1.0):
        """colour: (r, g, b) or a function (x, y) -> (r, g, b), components 0..255."""
        for y in range(self.h):
            for x in range(self.w):
                cov = clamp(0.5 - shape(x + 0.5, y + 0.5)) * alpha
                if cov <= 0:
                    continue
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                p = self.px[y * self.w + x]
                k = 1 - cov
                p[0] = c[0] / 255 * cov + p[0] * k
                p[1] = c[1] / 255 * cov + p[1] * k
                p[2] = c[2] / 255 * cov + p[2] * k
                p[3] = cov + p[3] * k

    def rgba_rows(self):
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    row += bytes((round(clamp(r / a) * 255), round(clamp(g / a) * 255),
                                  round(clamp(b / a) * 255), round(clamp(a) * 255)))
                else:
                    row += b"\0\0\0\0"
            rows.append(bytes(row))
        return rows


def png_bytes(canvas):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in canvas.rgba_rows())
    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bytes(canvases):
    """Icon file with one 32-bit DIB image (plus its AND mask) per canvas."""
    images = []
    for c in canvases:
        rows = c.rgba_rows()
        xor = bytearray()
        for r in reversed(rows):  # DIB rows go bottom-up
            for i in range(0, len(r), 4):
                xor += bytes((r[i + 2], r[i + 1], r[i], r[i + 3]))
        stride = ((c.w + 31) // 32) * 4
        mask = bytearray()
        for r in reversed(rows):
            bits = bytearray(stride)
            for x in range(c.w):
                if r[x * 4 + 3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        hdr = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask),
                          0, 0, 0, 0)
        images.append((c.w, c.h, hdr + bytes(xor) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, h, data in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(d for _, _, d in images)


# ---- the pictures ----

GOLD = (255, 215, 0)
BRONZE_LIGHT = (214, 168, 96)
BRONZE_DARK = (112, 76, 36)
WHITE = (255, 255, 255)
SHADE = (40, 26, 10)


def vertical(top, bottom, y0, y1):
    def c(x, y):
        t = clamp((y - y0) / (y1 - y0))
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return c


def disc_button(size, glyph):
    """A bronze disc with a light rim and a white glyph; glyph is drawn on a 100-unit grid."""
    cv = Canvas(size, size)
    s = size / 100.0
    c = size / 2
    cv.fill(circle(c, c, 47 * s), vertical(BRONZE_LIGHT, BRONZE_DARK, 3 * s, 97 * s))
    cv.fill(ring(c, c, 45 * s, 2.5 * s), GOLD, 0.8)
    shadow = glyph(s, 1.2 * s)
    cv.fill(shadow, SHADE, 0.45)
    cv.fill(glyph(s, 0), WHITE)
    return cv


def tool_button(size, glyph):
    """A white glyph with a golden lower half, drawn on a 100-unit grid (no disc)."""
    cv = Canvas(size, size)
    s = size / 100.0
    cv.fill(glyph(s, 1.5 * s), SHADE, 0.5)
    cv.fill(glyph(s, 0), vertical(WHITE, (255, 226, 120), 10 * s, 90 * s))
    return cv


def g_play(s, o):
    return polygon((38 * s + o, 28 * s + o), (74 * s + o, 50 * s + o), (38 * s + o, 72 * s + o))


def g_pause(s, o):
    return union(box(33 * s + o, 28 * s + o, 45 * s + o, 72 * s + o, 2 * s),
                 box(55 * s + o, 28 * s + o, 67 * s + o, 72 * s + o, 2 * s))


def g_next(s, o):
    return union(polygon((28 * s + o, 32 * s + o), (50 * s + o, 50 * s + o), (28 * s + o, 68 * s + o)),
                 polygon((50 * s + o, 32 * s + o), (72 * s + o, 50 * s + o), (50 * s + o, 68 * s + o)),
                 box(70 * s + o, 32 * s + o, 76 * s + o, 68 * s + o, 1 * s))


def g_last(s, o):
    return union(polygon((72 * s + o, 68 * s + o), (50 * s + o, 50 * s + o), (72 * s + o, 32 * s + o)),
                 polygon((50 * s + o, 68 * s + o), (28 * s + o, 50 * s + o), (50 * s + o, 32 * s + o)),
                 box(24 * s + o, 32 * s + o, 30 * s + o, 68 * s + o, 1 * s))


def speaker(s, o):
    return union(box(24 * s + o, 40 * s + o, 36 * s + o, 60 * s + o, 1.5 * s),
                 polygon((34 * s + o, 40 * s + o), (52 * s + o, 26 * s + o),
                         (52 * s + o, 74 * s + o), (34 * s + o, 60 * s + o)))


def g_soundon(s, o):
    return union(speaker(s, o),
                 arc(52 * s + o, 50 * s + o, 10 * s, 5 * s, -45, 45),
                 arc(52 * s + o, 50 * s + o, 20 * s, 5 * s, -50, 50))


def g_soundoff(s, o):
    return union(speaker(s, o),
                 segment(60 * s + o, 40 * s + o, 78 * s + o, 60 * s + o, 3 * s),
                 segment(60 * s + o, 60 * s + o, 78 * s + o, 40 * s + o, 3 * s))


def g_vdes(s, o):
    return box(28 * s + o, 45 * s + o, 72 * s + o, 55 * s + o, 2 * s)


def g_vinc(s, o):
    return union(box(28 * s + o, 45 * s + o, 72 * s + o, 55 * s + o, 2 * s),
                 box(45 * s + o, 28 * s + o, 55 * s + o, 72 * s + o, 2 * s))


def g_larrows(s, o):
    return union(segment(30 * s + o, 50 * s + o, 48 * s + o, 32 * s + o, 5 * s),
                 segment(30 * s + o, 50 * s + o, 48 * s + o, 68 * s + o, 5 * s),
                 segment(50 * s + o, 50 * s + o, 68 * s + o, 32 * s + o, 5 * s),
                 segment(50 * s + o, 50 * s + o, 68 * s + o, 68 * s + o, 5 * s))


def g_home(s, o):
    roof = polygon((50 * s + o, 12 * s + o), (90 * s + o, 48 * s + o), (10 * s + o, 48 * s + o))
    body = box(22 * s + o, 44 * s + o, 78 * s + o, 88 * s + o, 2 * s)
    door = box(42 * s + o, 60 * s + o, 58 * s + o, 90 * s + o, 2 * s)
    return minus(union(roof, body), door)


def g_playlist(s, o):
    lines = [box(12 * s + o, (y - 4) * s + o, 58 * s + o, (y + 4) * s + o, 3 * s)
             for y in (22, 42, 62)]
    note = union(circle(66 * s + o, 78 * s + o, 12 * s),
                 box(72 * s + o, 26 * s + o, 79 * s + o, 78 * s + o, 1 * s),
                 polygon((72 * s + o, 22 * s + o), (92 * s + o, 30 * s + o),
                         (92 * s + o, 40 * s + o), (72 * s + o, 33 * s + o)))
    return union(*lines, note)


def g_menu(s, o):
    return union(*[box(16 * s + o, (y - 6) * s + o, 84 * s + o, (y + 6) * s + o, 5 * s)
                   for y in (26, 50, 74)])


def g_tools(s, o):
    teeth = [segment(50 * s + o, 50 * s + o,
                     50 * s + o + 38 * s * math.cos(math.radians(a)),
                     50 * s + o + 38 * s * math.sin(math.radians(a)), 7 * s)
             for a in range(0, 360, 45)]
    wheel = union(circle(50 * s + o, 50 * s + o, 28 * s), *teeth)
    return minus(wheel, circle(50 * s + o, 50 * s + o, 12 * s))


def g_note(s, o):
    return union(circle(40 * s + o, 68 * s + o, 14 * s),
                 box(48 * s + o, 22 * s + o, 56 * s + o, 68 * s + o, 1 * s),
                 polygon((48 * s + o, 18 * s + o), (76 * s + o, 28 * s + o),
                         (76 * s + o, 40 * s + o), (48 * s + o, 32 * s + o)))


def upgrade_picture(size):
    """The update window's picture: a folder with a circular blue download arrow over it."""
    cv = Canvas(size, size)
    s = size / 256.0
    folder = union(box(20 * s, 58 * s, 112 * s, 100 * s, 12 * s),
                   box(20 * s, 78 * s, 212 * s, 214 * s, 14 * s))
    cv.fill(folder, vertical((255, 216, 110), (214, 150, 36), 58 * s, 214 * s))
    cv.fill(box(20 * s, 92 * s, 212 * s, 100 * s), (178, 118, 22), 0.5)
    disc = circle(164 * s, 164 * s, 76 * s)
    cv.fill(circle(168 * s, 168 * s, 76 * s), SHADE, 0.35)
    cv.fill(disc, vertical((110, 185, 255), (16, 84, 196), 88 * s, 240 * s))
    cv.fill(ring(164 * s, 164 * s, 72 * s, 5 * s), WHITE, 0.7)
    arrow = union(box(151 * s, 112 * s, 177 * s, 172 * s, 4 * s),
                  polygon((124 * s, 164 * s), (204 * s, 164 * s), (164 * s, 210 * s)))
    cv.fill(arrow, WHITE)
    return cv


PLAYER = {  # name: glyph, drawn on a 256-pixel disc
    "play": g_play, "pause": g_pause, "Next2": g_next, "Last2": g_last,
    "soundon": g_soundon, "soundoff": g_soundoff, "vdes": g_vdes, "vinc": g_vinc,
}
TOOLS = {"home2": g_home, "playlist2": g_playlist, "Menu2": g_menu, "Tools2": g_tools}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    img = os.path.join(out, "images")
    os.makedirs(img, exist_ok=True)
    pictures = {name: disc_button(256, g) for name, g in PLAYER.items()}
    pictures["larrows"] = tool_button(256, g_larrows)
    pictures.update({name: tool_button(128, g) for name, g in TOOLS.items()})
    pictures["upgrade"] = upgrade_picture(256)
    for name, cv in pictures.items():
        with open(os.path.join(img, name + ".png"), "wb") as f:
            f.write(png_bytes(cv))
    with open(os.path.join(out, "vlapp.ico"), "wb") as f:
        f.write(ico_bytes([disc_button(n, g_note) for n in (16, 32, 48)]))


if __name__ == "__main__":
    main()
