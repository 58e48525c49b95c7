#!/usr/bin/env python3
"""100,000 files of 10 to 500 bytes in 100 folders, the same on every run:
where the cost per file sets the pace of an extraction."""
import os
import random
import sys

random.seed(7)
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "t%02d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "f%02d%04d.txt" % (d, f)), "wb") as out:
            out.write(random.randbytes(random.randint(5, 250)).hex().encode())
