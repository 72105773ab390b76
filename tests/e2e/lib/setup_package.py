#!/usr/bin/env python3
"""Makes the parts of an installer package the scenarios need.

  setup_package.py filelist OUT NAME=VOLUME:SIZE...
      the package file list: u32 count, then per entry the zero-ended
      name, u32 size and a volume byte (0 resource, 1.. volume, 255 loose)
  setup_package.py minimal-pe OUT
      the smallest 64-bit Windows program (it returns 0), to carry a
      package's resources for the Linux installer
  setup_package.py append PROGRAM BANK...
      appends the banks to the program, then the trailer: "BANK\\0",
      u32 count, u32 size of each bank, u32 trailer length
"""
import struct
import sys


def filelist(out, entries):
    data = struct.pack("<I", len(entries))
    for entry in entries:
        name, rest = entry.rsplit("=", 1)
        volume, size = rest.split(":")
        data += name.encode() + b"\0" + struct.pack("<IB", int(size), int(volume))
    with open(out, "wb") as f:
        f.write(data)


def append(program, banks):
    sizes = []
    with open(program, "ab") as out:
        for bank in banks:
            with open(bank, "rb") as f:
                data = f.read()
            out.write(data)
            sizes.append(len(data))
        trailer = b"BANK\0" + struct.pack("<I", len(sizes)) + b"".join(struct.pack("<I", s) for s in sizes)
        out.write(trailer + struct.pack("<I", len(trailer)))


def minimal_pe(out):
    image = bytearray(0x400)

    def put(at, value, size):
        image[at:at + size] = value.to_bytes(size, "little")

    image[0:2] = b"MZ"
    put(0x3C, 0x40, 4)
    put(0x40, 0x4550, 4)  # "PE\0\0"
    coff, opt = 0x44, 0x44 + 20
    put(coff, 0x8664, 2)  # x86-64
    put(coff + 2, 1, 2)  # one section
    put(coff + 16, 240, 2)  # optional header size
    put(coff + 18, 0x22, 2)  # executable, large address aware
    for at, value, size in ((0, 0x20B, 2), (16, 0x1000, 4), (20, 0x1000, 4), (24, 0x140000000, 8), (32, 0x1000, 4),
                            (36, 0x200, 4), (40, 6, 2), (48, 6, 2), (56, 0x2000, 4), (60, 0x200, 4), (68, 3, 2),
                            (70, 0x100, 2), (72, 0x100000, 8), (80, 0x1000, 8), (88, 0x100000, 8), (96, 0x1000, 8),
                            (108, 16, 4)):
        put(opt + at, value, size)
    section = opt + 240
    image[section:section + 5] = b".text"
    for at, value in ((8, 3), (12, 0x1000), (16, 0x200), (20, 0x200), (36, 0x60000020)):
        put(section + at, value, 4)
    image[0x200:0x203] = b"\x31\xC0\xC3"  # xor eax, eax; ret
    with open(out, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    if sys.argv[1] == "filelist":
        filelist(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "minimal-pe":
        minimal_pe(sys.argv[2])
    elif sys.argv[1] == "append":
        append(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("unknown command " + sys.argv[1])
