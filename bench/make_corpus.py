#!/usr/bin/env python3
"""Makes a benchmark corpus: a tree of text and binary files of many sizes
(the default), a tree of many tiny files (--tiny N), or one large file
(--single-mib N).

Nothing is downloaded. Text comes from the C headers and documentation on this
machine, binary data from its shared libraries, and the rest is generated from
a fixed seed, so two runs on the same machine give the same bytes. The sizes
follow a log-normal spread like a real product's files: many small ones, a few
of several MiB. Every file name is unique, so an install that flattens the
tree into one folder writes the same bytes as an extractor that keeps it.
"""
import argparse
import os
import random
import sys

SEED = 20240601
POOL_LIMIT = 48 << 20  # bytes read from the machine per kind of data


def read_pool(roots, suffixes, limit):
    """Concatenates files under roots, in sorted order, up to limit bytes."""
    chunks, total = [], 0
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                if suffixes and not name.endswith(suffixes):
                    continue
                path = os.path.join(dirpath, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    with open(path, "rb") as f:
                        data = f.read(limit - total)
                except OSError:
                    continue
                chunks.append(data)
                total += len(data)
                if total >= limit:
                    return b"".join(chunks)
    return b"".join(chunks)


def slice_of(pool, size, rng):
    if len(pool) >= size:
        start = rng.randrange(len(pool) - size + 1)
        return pool[start:start + size]
    return (pool * (size // max(len(pool), 1) + 1))[:size]


def generated(kind, size, rng):
    if kind == "random":  # already compressed data: images, archives
        return rng.randbytes(size)
    # sparse tables: long runs with a little noise, like databases and fonts
    out = bytearray(size)
    for _ in range(size // 64):
        out[rng.randrange(size)] = rng.randrange(256)
    return bytes(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("dir", help="where to make the corpus (must not exist)")
    ap.add_argument("--size-mib", type=int, default=256, help="total size in MiB (default 256)")
    ap.add_argument("--tiny", type=int, metavar="N", help="N files of 10 to 500 bytes instead")
    ap.add_argument("--single-mib", type=int, metavar="N", help="one file of N MiB instead")
    args = ap.parse_args()

    text = read_pool(["/usr/include", "/usr/share/doc", "/usr/share/common-licenses"],
                     (".h", ".hpp", ".txt", ".md", ".html", ".c", ".py", "copyright"), POOL_LIMIT)
    binary = read_pool(["/usr/lib/x86_64-linux-gnu", "/usr/lib", "/usr/bin"], (), POOL_LIMIT)
    if len(text) < 1 << 20 or len(binary) < 1 << 20:
        sys.exit("make_corpus: too little text or binary data found on this machine")

    rng = random.Random(SEED)
    if args.tiny:
        return make_tiny(args.dir, args.tiny, text, binary, rng)
    if args.single_mib:
        return make_single(args.dir, args.single_mib, text, binary, rng)
    target = args.size_mib << 20
    # kind: share of files
    kinds = [("text", 0.55), ("binary", 0.30), ("random", 0.10), ("sparse", 0.05)]
    total, count = 0, 0
    os.makedirs(args.dir)
    while total < target:
        size = min(int(rng.lognormvariate(8.7, 1.9)), 24 << 20, target - total)
        size = max(size, 1)
        kind = rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
        if kind == "text":
            data = slice_of(text, size, rng)
        elif kind == "binary":
            data = slice_of(binary, size, rng)
        else:
            data = generated(kind, size, rng)
        sub = os.path.join(args.dir, "d%02d" % (count % 23), "e%02d" % (count % 7))
        os.makedirs(sub, exist_ok=True)
        ext = {"text": "txt", "binary": "bin", "random": "dat", "sparse": "tbl"}[kind]
        with open(os.path.join(sub, "f%06d.%s" % (count, ext)), "wb") as f:
            f.write(data)
        total += size
        count += 1
    print("%d files, %d bytes" % (count, total))


def make_tiny(root, count, text, binary, rng):
    """count files of 10 to 500 bytes, 1,000 to a folder: the cost of each file, not of its bytes."""
    total = 0
    for n in range(count):
        size = rng.randint(10, 500)
        data = slice_of(text if rng.random() < 0.7 else binary, size, rng)
        sub = os.path.join(root, "t%03d" % (n // 1000))
        if n % 1000 == 0:
            os.makedirs(sub)
        with open(os.path.join(sub, "f%06d.txt" % n), "wb") as f:
            f.write(data)
        total += size
    print("%d files, %d bytes" % (count, total))


def make_single(root, size_mib, text, binary, rng):
    """One file of size_mib MiB: text, binary and random pieces of 1 MiB in turn."""
    os.makedirs(root)
    piece = 1 << 20
    with open(os.path.join(root, "single.bin"), "wb") as f:
        for _ in range(size_mib):
            kind = rng.choices(["text", "binary", "random"], [0.55, 0.35, 0.10])[0]
            f.write(rng.randbytes(piece) if kind == "random" else slice_of(text if kind == "text" else binary, piece, rng))
    print("1 file, %d bytes" % (size_mib * piece))


if __name__ == "__main__":
    main()
