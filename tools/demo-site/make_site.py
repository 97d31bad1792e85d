#!/usr/bin/env python3
"""Builds a small demo music site that the player can be pointed at on a machine without the real
site: an update manifest, a home page, album covers and songs of its own.

    tools/demo-site/make_site.py OUT_DIR PORT [--albums N] [--seconds S]

Writes OUT_DIR/site (serve it on 127.0.0.1:PORT) and OUT_DIR/albums.tsv, one album a line:
album id, title, picture path and song list, in the form the album writer takes them.
--albums keeps only the first N albums; --seconds sets the length of a song's tune (4 by default),
which the song plays four times.
Songs are made with sox and lame; covers are drawn here, without any imaging library.
"""
import argparse
import math
import os
import struct
import subprocess
import urllib.parse
import zlib

# The player's own file version is 1.0.0.1: the manifest offers the same, so no update runs.
MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<!-- VLMAIN demo site -->
<vlmain>
  <ver value="1001"/>
  <newfile value="http://127.0.0.1:{port}/setup/vlsetup.exe"/>
  <host value="http://127.0.0.1:{port}/"/>
  <murl value="http://127.0.0.1:{port}/songs/"/>
</vlmain>
"""

HOME = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Veloro音乐 演示站</title></head>
<body style="background:#202020;color:#f0f0f0;font-family:sans-serif">
<h1>Veloro音乐 演示站</h1>
<p>这是一个本机演示站点：专辑封面和歌曲都由它提供。</p>
<ul>{items}</ul>
</body></html>
"""

# (album id, title, cover colours, songs: (title, notes of its tune))
ALBUMS = [
    (101, "晨光 Morning Light", ((255, 170, 60), (120, 30, 90)),
     [("日出 Sunrise", "C4 E4 G4 C5"), ("微风 Breeze", "D4 F4 A4 D5"),
      ("晨曲 Aubade", "E4 G4 B4 E5")]),
    (102, "夜色 Night Colours", ((40, 90, 200), (10, 10, 40)),
     [("星河 Star River", "A3 C4 E4 A4"), ("月影 Moon Shadow", "G3 B3 D4 G4"),
      ("静夜 Quiet Night", "F3 A3 C4 F4")]),
    (103, "海风 Sea Wind", ((40, 200, 180), (10, 60, 90)),
     [("潮汐 Tides", "C4 G4 E4 C5"), ("远航 Far Sail", "D4 A4 F4 D5")]),
]


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def cover(path, top, bottom, seed):
    size = 300

    def pixel(x, y):
        t = y / (size - 1)
        base = [top[i] * (1 - t) + bottom[i] * t for i in range(3)]
        # Soft rings around a point that differs per album, so covers tell apart at a glance.
        cx, cy = size * (0.3 + 0.15 * seed), size * (0.35 + 0.1 * seed)
        r = math.hypot(x - cx, y - cy)
        glow = 0.5 + 0.5 * math.cos(r / 9.0)
        fade = max(0.0, 1.0 - r / (size * 0.9))
        return bytes(int(min(255, c + 70 * glow * fade)) for c in base)

    png(path, size, size, pixel)


def song(path, notes, seconds):
    """A short tune of plucked notes, played four times: sox makes it, lame encodes it."""
    notes = notes.split()
    per = seconds / len(notes)
    pieces = []
    for i, n in enumerate(notes):
        piece = f"{path}.{i}.wav"
        subprocess.run(["sox", "-R", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", piece,
                        "synth", str(per), "pluck", n, "vol", "0.6"], check=True)
        pieces.append(piece)
    tune = path + ".wav"
    subprocess.run(["sox", "-q"] + pieces + [tune, "repeat", "3"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "128", tune, path], check=True)
    for f in pieces + [tune]:
        os.remove(f)


def main():
    parser = argparse.ArgumentParser(description="Builds the demo music site.")
    parser.add_argument("out")
    parser.add_argument("port", type=int)
    parser.add_argument("--albums", type=int, default=len(ALBUMS))
    parser.add_argument("--seconds", type=float, default=4.0)
    args = parser.parse_args()
    out, port, albums = args.out, args.port, ALBUMS[:args.albums]
    site = os.path.join(out, "site")
    for d in ("vlup", "covers", "songs"):
        os.makedirs(os.path.join(site, d), exist_ok=True)
    with open(os.path.join(site, "vlup", "update.xml"), "w", encoding="utf-8") as f:
        f.write(MANIFEST.format(port=port))
    items = "".join(f"<li>{title}</li>" for _, title, _, _ in albums)
    with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as f:
        f.write(HOME.format(items=items))

    lines = []
    for n, (album_id, title, (top, bottom), songs) in enumerate(albums):
        cover(os.path.join(site, "covers", f"{album_id}.png"), top, bottom, n)
        entries = []
        for k, (song_title, notes) in enumerate(songs, 1):
            name = f"{album_id}-{k}.mp3"
            target = os.path.join(site, "songs", name)
            if not os.path.exists(target):
                song(target, notes, args.seconds)
            # The path's first character is dropped by the player; the rest follows the song base.
            entry = f"/{name}|{song_title}|{album_id * 100 + k}"
            entries.append(urllib.parse.quote(entry.encode("utf-8"), safe="/|"))
        lines.append("\t".join([str(album_id), title, f"covers/{album_id}.png", ",".join(entries)]))
    with open(os.path.join(out, "albums.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
