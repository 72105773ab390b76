#!/usr/bin/env python3
"""Makes the parts of an installer package the scenarios need.

  setup_package.py filelist OUT NAME=VOLUME:SIZE...
      the package file list: u32 count, then per entry the zero-ended
      name, u32 size and a volume byte (0 resource, 1.. volume, 255 loose)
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


if __name__ == "__main__":
    if sys.argv[1] == "filelist":
        filelist(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "append":
        append(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("unknown command " + sys.argv[1])
