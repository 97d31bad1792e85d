#!/usr/bin/env python3
"""Gaps in a captured sound: raw 16-bit stereo at 44.1 kHz, as the paced test device writes it.

  gaps.py capture.raw

Prints one line:

  gaps: G silent runs over 5 ms inside S s of sound (longest L ms); captured C s; where they are

Inside the sound means between its first and its last frame that is not digital silence; a device
that runs dry is fed digital silence, so a run of it there is a dropout. The benchmark's song is
never silent, so any such run counts.
"""
import sys
from array import array

RATE = 44100
MIN_GAP = RATE * 5 // 1000


def main():
    data = array("h")
    with open(sys.argv[1], "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    frames = len(data) // 2
    silent = [data[2 * i] == 0 and data[2 * i + 1] == 0 for i in range(frames)]
    first = next((i for i in range(frames) if not silent[i]), frames)
    last = next((i for i in range(frames - 1, -1, -1) if not silent[i]), -1)
    gaps = []
    longest = 0
    run = 0
    for i in range(first, last + 1):
        if silent[i]:
            run += 1
            continue
        if run >= MIN_GAP:
            gaps.append("%.0f ms at %.3f s" % (1000.0 * run / RATE, (i - run - first) / RATE))
        longest = max(longest, run)
        run = 0
    print("gaps: %d silent runs over 5 ms inside %.1f s of sound (longest %.1f ms); captured %.1f s%s"
          % (len(gaps), max(0, last + 1 - first) / RATE, 1000.0 * longest / RATE, frames / RATE,
             "".join("; " + g for g in gaps[:10])))


if __name__ == "__main__":
    main()
