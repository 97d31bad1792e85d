#!/usr/bin/env python3
"""Tells which view a screenshot of the player's client area (836 x 619) shows, and counts the
pixels of plain cover colours in it.

    album_view.py view screenshot.png     prints web or player: the browser's white fills the
                                          area under the tool bar, or the scene's dark does
    album_view.py colours screenshot.png  prints name=count for each cover colour
"""
import subprocess
import sys

COLOURS = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255),
           "yellow": (255, 255, 0), "magenta": (255, 0, 255)}


def pixels(path):
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    w = int(subprocess.run(["identify", "-format", "%w", path], check=True,
                           capture_output=True).stdout)
    return w, rgb


def main():
    mode, path = sys.argv[1], sys.argv[2]
    w, rgb = pixels(path)
    if mode == "view":
        white = total = 0
        for y in range(80, 540, 4):
            for x in range(0, min(w, 836), 4):
                i = (y * w + x) * 3
                total += 1
                white += all(c > 235 for c in rgb[i:i + 3])
        print("web" if white > 0.9 * total else "player" if white < 0.02 * total else "unclear")
    else:
        counts = dict.fromkeys(COLOURS, 0)
        for i in range(0, len(rgb) - 2, 3):
            p = rgb[i:i + 3]
            for name, c in COLOURS.items():
                if all(abs(a - b) < 40 for a, b in zip(p, c)):
                    counts[name] += 1
        print(" ".join(f"{k}={v}" for k, v in counts.items()))


if __name__ == "__main__":
    main()
