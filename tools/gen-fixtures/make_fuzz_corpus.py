#!/usr/bin/env python3
"""Writes the small seed files of the media parser fuzzers into tests/fuzz/corpus/<name>/.

Every file is built here from the formats' layouts (no outside samples), small enough to keep the
seed runs fast. Run again after changing a seed; the output is deterministic.
"""
import math
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fuzz", "corpus")


def chunk(cid, body, be=False, lie=None):
    size = len(body) if lie is None else lie
    head = cid + (struct.pack(">I", size) if be else struct.pack("<I", size))
    return head + body + (b"\0" if len(body) & 1 else b"")


def riff(chunks, form=b"WAVE"):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag, ch, rate, bits, ext=None):
    align = ch * bits // 8
    b = struct.pack("<HHIIHH", tag, ch, rate, rate * align, align, bits)
    if ext is not None:
        guid = struct.pack("<H", ext) + bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
        b += struct.pack("<HHI", 22, bits, 3) + guid
    return b


def sine16(n, ch, amp=12000):
    out = b""
    for i in range(n):
        v = int(amp * math.sin(2 * math.pi * i / 20))
        out += struct.pack("<h", v) * ch
    return out


def extended(v):
    shift = 0
    while not (v << shift) & (1 << 63):
        shift += 1
    return struct.pack(">HQ", 16383 + 63 - shift, v << shift)


def form(kind, chunks):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def comm(ch, frames, bits, rate, comp=None):
    b = struct.pack(">HIH", ch, frames, bits) + extended(rate)
    if comp:
        b += comp + b"\0\0"
    return b


def syncsafe(v):
    return bytes([(v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F])


def id3frame(fid, body, major, flags2=0):
    if len(fid) == 3:
        return fid + struct.pack(">I", len(body))[1:] + body
    size = syncsafe(len(body)) if major == 4 else struct.pack(">I", len(body))
    return fid + size + bytes([0, flags2]) + body


def id3tag(major, flags, body, padding=0):
    return b"ID3" + bytes([major, 0, flags]) + syncsafe(len(body) + padding) + body + b"\0" * padding


def id3v1(title, artist, album):
    f = lambda s, n: s[:n].ljust(n, b"\0")
    return b"TAG" + f(title, 30) + f(artist, 30) + f(album, 30) + b"2001" + f(b"", 30) + bytes([12])


def unsync(b):
    out = bytearray()
    for i, c in enumerate(b):
        out.append(c)
        if c == 0xFF and (i + 1 == len(b) or b[i + 1] == 0 or b[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def header(ver, layer, br, sr, pad=0, mode=0):
    w = 0xFFE00000 | ver << 19 | layer << 17 | 1 << 16 | br << 12 | sr << 10 | pad << 9 | mode << 6
    return struct.pack(">I", w)


def frame(h, length, fill=0x55):
    return h + bytes([fill]) * (length - 4)


def mp3(n, pad=False):
    return b"".join(frame(header(3, 1, 9, 0, int(pad and i % 3 == 0)), 418 if pad and i % 3 == 0 else 417, i & 0xFF)
                    for i in range(n))


def xing(tag, frames):
    f = header(3, 1, 9, 0) + b"\0" * 32 + tag + struct.pack(">III", 0x0F, frames, 99999)
    return f.ljust(417, b"\0")


def vbri(frames):
    f = header(3, 1, 9, 0) + b"\0" * 32 + b"VBRI" + struct.pack(">HHHII", 1, 0, 75, 99999, frames)
    return f.ljust(417, b"\0")


def text(enc, data):
    return bytes([enc]) + data


def main():
    seeds = {
        "pcm": {
            "wav16_stereo.wav": riff([chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", sine16(64, 2))]),
            "wav8_mono_list.wav": riff([chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"data", bytes(range(0, 255, 5))),
                                        chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Song\0") + chunk(b"IART", b"Art\0"))]),
            "wav_float.wav": riff([chunk(b"fmt ", fmt(3, 2, 48000, 32)),
                                   chunk(b"data", struct.pack("<8f", 0.5, -0.5, 1.0, -1.0, 0.25, 0, float("nan"), 2.0))]),
            "wav_ext24.wav": riff([chunk(b"fmt ", fmt(0xFFFE, 2, 96000, 24, ext=1)), chunk(b"data", bytes(60))]),
            "wav_lying.wav": riff([chunk(b"fmt ", fmt(1, 2, 22050, 16)), chunk(b"data", sine16(16, 2), lie=0xFFFFFFFF)]),
            "aiff16.aiff": form(b"AIFF", [chunk(b"NAME", b"Name", be=True), chunk(b"COMM", comm(2, 16, 16, 44100), be=True),
                                          chunk(b"SSND", struct.pack(">II", 0, 0) + sine16(16, 2), be=True)]),
            "aifc_sowt.aiff": form(b"AIFC", [chunk(b"COMM", comm(1, 16, 16, 22050, b"sowt"), be=True),
                                             chunk(b"SSND", struct.pack(">II", 4, 0) + bytes(4) + sine16(16, 1), be=True)]),
            "aiff8.aiff": form(b"AIFF", [chunk(b"COMM", comm(1, 10, 8, 11025), be=True),
                                         chunk(b"SSND", struct.pack(">II", 0, 0) + bytes(range(10)), be=True),
                                         chunk(b"ID3 ", id3tag(3, 0, id3frame(b"TIT2", text(0, b"T"), 3)), be=True)]),
        },
        "mpeg": {
            "id3_xing_v1.mp3": id3tag(3, 0, id3frame(b"TIT2", text(0, b"T"), 3), 16) + xing(b"Xing", 5) + mp3(5, True)
                               + id3v1(b"t", b"a", b"b"),
            "info.mp3": xing(b"Info", 4) + mp3(4),
            "vbri.mp3": vbri(3) + mp3(3),
            "garbage_mpeg2.mp3": b"\xff\xfb\x00junk" + b"".join(frame(header(2, 1, 8, 0), 208) for _ in range(4)),
            "layer2_layer1.mp2": b"".join(frame(header(3, 2, 10, 1), 576) for _ in range(2))
                                 + b"".join(frame(header(3, 3, 1, 0, 1), 36) for _ in range(3)),
            "mpeg25.mp3": b"".join(frame(header(0, 1, 1, 2), 72) for _ in range(4)),
        },
        "tags": {
            "v22.id3": id3tag(2, 0, id3frame(b"TT2", text(0, b"Caf\xe9"), 2) + id3frame(b"TP1", text(1, b"\xff\xfeA\0"), 2)),
            "v23_utf16.id3": id3tag(3, 0, id3frame(b"TIT2", text(1, "Café ♪".encode("utf-16")), 3)
                                    + id3frame(b"TALB", text(1, b"\xfe\xff\0B"), 3), 8),
            "v23_unsync_ext.id3": id3tag(3, 0xC0, unsync(struct.pack(">I", 6) + bytes(6)
                                                         + id3frame(b"TPE1", text(0, b"\xff\xe9\xff"), 3))),
            "v24_utf8.id3": id3tag(4, 0x10, id3frame(b"TIT2", text(3, "Café ♪".encode()), 4)
                                   + id3frame(b"TPE1", unsync(text(2, "Ab".encode("utf-16-be"))), 4, 0x02)
                                   + id3frame(b"TALB", b"\0\0\0\2" + text(0, b"L"), 4, 0x01)) + b"3DI\4\0\x10\0\0\0\0",
            "v1.mp3": mp3(1) + id3v1(b"Title", b"Artist", b"Album"),
            "info.wav": riff([chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"data", bytes(3)),
                              chunk(b"LIST", b"INFO" + chunk(b"INAM", b"N\0") + chunk(b"IPRD", "Alb é".encode()))]),
        },
    }
    for name, files in seeds.items():
        d = os.path.join(ROOT, name)
        os.makedirs(d, exist_ok=True)
        for fname, data in files.items():
            with open(os.path.join(d, fname), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
