#!/usr/bin/env python3
"""Game-like files for the benchmarks: COUNT files of MIB MiB in all, sizes
from 1 KiB up skewed to small files as in a game (none above 1 GiB), the
same every time.

    make_game_files.py FOLDER MIB COUNT [--per-folder N] [--mixed]

--per-folder N puts N files in each of FOLDER/folderNN (default: all in
FOLDER); --mixed makes the data half text, so that it compresses a little.
"""
import argparse
import os
import random

parser = argparse.ArgumentParser()
parser.add_argument("folder")
parser.add_argument("mib", type=int)
parser.add_argument("count", type=int)
parser.add_argument("--per-folder", type=int, default=0)
parser.add_argument("--mixed", action="store_true")
args = parser.parse_args()

random.seed(1)
weights = [random.paretovariate(0.9) for _ in range(args.count)]
total = args.mib << 20
sizes = [min(max(1024, int(total * w / sum(weights))), 1 << 30) for w in weights]
if args.mixed:
    text = b"".join(b"%d bank entry install patch\n" % i for i in range(20000))[: 1 << 19]
    block = os.urandom(1 << 19) + text
else:
    block = os.urandom(1 << 20)
for i, size in enumerate(sizes):
    folder = args.folder
    if args.per_folder:
        folder = os.path.join(folder, "folder%02d" % (i // args.per_folder))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%04d.dat" % i), "wb") as f:
        while size > 0:
            n = min(size, len(block))
            f.write(block[:n])
            size -= n
