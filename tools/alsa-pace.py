#!/usr/bin/env python3
"""Reads what an ALSA file device writes and drops it at real time: the device's writer blocks on
the pipe, so a silent device plays no faster than a sound card would.
  alsa-pace.py BYTES_PER_SECOND [CAPTURE_FILE]"""
import sys
import time

rate = int(sys.argv[1])
out = open(sys.argv[2], "wb") if len(sys.argv) > 2 else None
start = time.monotonic()
total = 0
while True:
    b = sys.stdin.buffer.read(4096)
    if not b:
        break
    if out:
        out.write(b)
    total += len(b)
    ahead = total / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
