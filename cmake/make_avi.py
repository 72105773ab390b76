#!/usr/bin/env python3
"""Writes the patch window's animation clip: a short loop of uncompressed
8-bit frames (a light running along a row of dots), the kind of AVI the
animation control plays without a codec. Made at build time so no picture
is kept in the sources.

    make_avi.py OUT.avi
"""
import struct
import sys

WIDTH, HEIGHT, FRAMES, DOTS = 120, 24, 12, 6
RATE = 10  # frames a second
# Palette: 0 the background (the control makes the first pixel's colour
# transparent), 1 a dim dot, 2 the lit dot, 3 its glow.
PALETTE = [(0xF0, 0xF0, 0xF0), (0xC8, 0xB4, 0xA0), (0xC0, 0x60, 0x20), (0xE0, 0xA8, 0x80)]


def frame(n):
    lit = n % DOTS
    row_bytes = (WIDTH + 3) // 4 * 4
    rows = []
    for y in reversed(range(HEIGHT)):  # bottom-up
        row = bytearray(row_bytes)
        for x in range(WIDTH):
            dot, u = divmod(x, WIDTH // DOTS)
            cx, cy = WIDTH // DOTS / 2, HEIGHT / 2
            d2 = (u + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
            if d2 <= 36:
                row[x] = 2 if dot == lit else 1
            elif d2 <= 64 and dot == lit:
                row[x] = 3
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def main():
    frames = [frame(n) for n in range(FRAMES)]
    size = len(frames[0])
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // RATE, size * RATE, 0, 0x10, FRAMES, 0, 1, size, WIDTH, HEIGHT,
                       0, 0, 0, 0)
    strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, RATE, 0, FRAMES, size, 0xFFFFFFFF, 0,
                                           0, 0, WIDTH, HEIGHT)
    colours = PALETTE + [(0, 0, 0)] * (256 - len(PALETTE))
    bih = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, size, 0, 0, 256, 0)
    strf = bih + b"".join(struct.pack("4B", b, g, r, 0) for r, g, b in colours)
    hdrl = b"LIST" + struct.pack("<I", 4 + 8 + len(avih) + 12 + 8 + len(strh) + 8 + len(strf)) + b"hdrl"
    hdrl += chunk(b"avih", avih)
    hdrl += b"LIST" + struct.pack("<I", 4 + 8 + len(strh) + 8 + len(strf)) + b"strl"
    hdrl += chunk(b"strh", strh) + chunk(b"strf", strf)
    movi_body = b"movi"
    index = b""
    for f in frames:
        index += b"00db" + struct.pack("<III", 0x10, len(movi_body), len(f))
        movi_body += chunk(b"00db", f)
    movi = b"LIST" + struct.pack("<I", len(movi_body)) + movi_body
    body = b"AVI " + hdrl + movi + chunk(b"idx1", index)
    with open(sys.argv[1], "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


main()
