#!/usr/bin/env python3
"""Writes the programs' default icon (16x16 and 32x32, 32-bit colour): a
blue rounded square with a white downward arrow. Made at build time so no
picture is kept in the sources; the toolkit replaces it with the game's."""
import struct
import sys


def pixel(x, y, n):
    """BGRA of pixel (x, y), y from the top, in an n-by-n picture."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.18
    # Outside the rounded corners stays transparent.
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    shaft = 0.42 <= u <= 0.58 and 0.18 <= v <= 0.55
    head = 0.50 <= v <= 0.80 and abs(u - 0.5) <= (0.80 - v) * 1.0
    if shaft or head:
        return (255, 255, 255, 255)
    return (0xc0, 0x60, 0x20, 255)


def image(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(n)):  # bottom-up
        rows.append(b"".join(struct.pack("4B", *pixel(x, y, n)) for x in range(n)))
    mask_row = ((n + 31) // 32) * 4
    return header + b"".join(rows) + b"\0" * (mask_row * n)


def main():
    sizes = (16, 32, 48)
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


main()
