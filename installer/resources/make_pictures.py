#!/usr/bin/env python3
"""Draws the installer's two pictures and writes them beside this script.

progress.bmp  32 x 31, 24-bit uncompressed Windows bitmap (3030 bytes): a blue
              diskette with a striped grey funnel and a yellow-and-red bar over
              its upper right, on a beige ground.
app_icon.ico  32 x 32, 16 colours: a computer with an opened software box in
app_icon.png  front of it (the same picture, with transparency, for Qt).
progress-120.bmp, progress-144.bmp, progress-192.bmp (40 x 39, 48 x 47, 64 x 62) and the
              icon file's further sizes (40, 48, 64): the same pictures for setup.exe at
              120, 144 and 192 dpi, each pixel taken from the nearest of the original.

Only the Python 3 standard library is used, so the output is the same on any
machine: run `python3 make_pictures.py` in this folder.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.px = [[fill] * width for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills the rectangle with both corners included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y0, c)
        self.line(x0, y1, x1, y1, c)
        self.line(x0, y0, x0, y1, c)
        self.line(x1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, points, c):
        """Even-odd fill sampled at pixel centres, so shared edges never double up."""
        for y in range(self.height):
            cy = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= cy < by) or (by <= cy < ay):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for left, right in zip(xs[0::2], xs[1::2]):
                for x in range(self.width):
                    if left <= x + 0.5 < right:
                        self.put(x, y, c)


# --- the progress window's picture -------------------------------------------

BEIGE = (236, 233, 216)


def draw_diskette():
    cv = Canvas(32, 31, BEIGE)
    navy, blue, light = (0, 0, 96), (24, 56, 200), (96, 128, 232)
    # body with its bevelled lower-right corner
    cv.polygon([(1, 8), (23, 8), (23, 28), (21, 30), (1, 30)], blue)
    cv.line(1, 8, 22, 8, navy)
    cv.line(1, 8, 1, 29, navy)
    cv.line(1, 29, 20, 29, navy)
    cv.line(22, 8, 22, 27, navy)
    cv.line(22, 27, 20, 29, navy)
    cv.line(2, 9, 21, 9, light)
    cv.line(2, 9, 2, 28, light)
    # metal shutter with its window
    cv.rect(6, 9, 17, 16, (200, 200, 204))
    cv.frame(6, 9, 17, 16, (112, 112, 120))
    cv.rect(13, 10, 15, 15, (56, 56, 64))
    # paper label with ruled lines
    cv.rect(4, 19, 19, 28, (250, 250, 250))
    cv.line(6, 22, 17, 22, (150, 150, 200))
    cv.line(6, 25, 17, 25, (150, 150, 200))
    cv.line(4, 19, 19, 19, (180, 180, 190))
    # write-protect hole
    cv.rect(2, 26, 3, 27, (0, 0, 0))

    # funnel: a striped cone over the diskette's upper right
    grey, dark = (168, 168, 172), (72, 72, 76)
    cv.polygon([(14, 1), (31, 1), (25, 11), (20, 11)], grey)
    cv.rect(21, 11, 23, 16, grey)
    for y in (3, 6, 9):
        for x in range(cv.width):
            if cv.px[y][x] == grey:
                cv.put(x, y, (0, 0, 0))
    cv.line(14, 1, 30, 1, dark)
    cv.line(14, 1, 20, 11, dark)
    cv.line(30, 1, 25, 11, dark)
    cv.line(20, 11, 20, 16, dark)
    cv.line(24, 11, 24, 16, dark)
    cv.line(21, 16, 23, 16, dark)

    # yellow-and-red bar running diagonally down past the funnel's spout
    yellow, red = (255, 216, 0), (216, 0, 0)
    cv.polygon([(31, 8), (31, 12), (21, 22), (17, 22)], yellow)
    cv.line(31, 11, 21, 21, red)
    cv.line(31, 12, 22, 21, red)
    return cv


def write_bmp24(cv, path):
    stride = (cv.width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(cv.px):  # bottom-up rows
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, cv.width, cv.height, 1, 24, 0,
                       len(pixels), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# --- the application icon ----------------------------------------------------

# The sixteen colours of the standard Windows palette; the icon uses no other.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
       (128, 0, 128), (0, 128, 128), (192, 192, 192), (128, 128, 128),
       (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, OLIVE, NAVY, TEAL, SILVER, GREY = 0, 1, 3, 4, 6, 7, 8
RED, YELLOW, BLUE, AQUA, WHITE = 9, 11, 12, 14, 15
CLEAR = None


def draw_icon():
    cv = Canvas(32, 32, CLEAR)
    # monitor
    cv.rect(9, 1, 30, 19, SILVER)
    cv.frame(9, 1, 30, 19, BLACK)
    cv.line(10, 2, 29, 2, WHITE)
    cv.line(10, 2, 10, 18, WHITE)
    cv.rect(12, 4, 27, 15, NAVY)
    cv.frame(12, 4, 27, 15, GREY)
    cv.line(14, 6, 19, 6, AQUA)
    cv.line(14, 8, 23, 8, TEAL)
    cv.line(14, 10, 21, 10, TEAL)
    cv.rect(26, 17, 27, 17, GREY)
    # stand and base
    cv.rect(17, 20, 23, 21, GREY)
    cv.rect(12, 22, 29, 25, SILVER)
    cv.frame(12, 22, 29, 25, BLACK)
    cv.line(13, 23, 28, 23, WHITE)
    # opened software box in front, lower left
    cv.polygon([(2, 18), (15, 18), (15, 31), (2, 31)], YELLOW)
    cv.polygon([(15, 18), (19, 15), (19, 27), (15, 31)], OLIVE)
    cv.frame(2, 18, 15, 31, BLACK)
    cv.line(15, 18, 19, 15, BLACK)
    cv.line(19, 15, 19, 27, BLACK)
    cv.line(19, 27, 15, 31, BLACK)
    # flaps folded open to the left and to the back
    cv.polygon([(2, 18), (15, 18), (11, 12), (0, 13)], OLIVE)
    cv.line(2, 18, 0, 13, BLACK)
    cv.line(0, 13, 11, 12, BLACK)
    cv.line(11, 12, 15, 18, BLACK)
    cv.polygon([(6, 17), (19, 15), (21, 9), (9, 11)], YELLOW)
    cv.line(9, 11, 21, 9, BLACK)
    cv.line(21, 9, 19, 15, BLACK)
    # a disk showing in the opening and a red stripe on the box
    cv.rect(7, 14, 12, 17, BLUE)
    cv.rect(9, 14, 10, 15, SILVER)
    cv.rect(3, 22, 14, 24, RED)
    cv.line(3, 25, 14, 25, MAROON)
    return cv


def scaled(cv, width, height):
    """The picture at another size, pixel for pixel from the nearest source pixel."""
    out = Canvas(width, height, None)
    out.px = [[cv.px[y * cv.height // height][x * cv.width // width] for x in range(width)]
              for y in range(height)]
    return out


def ico16_image(cv):
    w, h = cv.width, cv.height
    xor = bytearray()
    for row in reversed(cv.px):
        for x in range(0, w, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            xor.append(hi << 4 | lo)
    mask_stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(cv.px):
        line = bytearray(mask_stride)
        for x, c in enumerate(row):
            if c is None:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 4, 0,
                       len(xor) + len(mask), 0, 0, 16, 0)
    return info + palette + xor + mask


def write_ico16(cvs, path):
    """An icon file holding each picture as one of its sizes."""
    images = [ico16_image(cv) for cv in cvs]
    directory = struct.pack("<HHH", 0, 1, len(cvs))
    offset = 6 + 16 * len(cvs)
    for cv, image in zip(cvs, images):
        directory += struct.pack("<BBBBHHII", cv.width, cv.height, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(directory + b"".join(images))


def write_png(cv, path):
    raw = bytearray()
    for row in cv.px:
        raw.append(0)  # no filter
        for c in row:
            raw += bytes(VGA[c] + (255,)) if c is not None else b"\0\0\0\0"

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", cv.width, cv.height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# The screen densities setup.exe has pictures for, beyond 96 dpi: 120, 144 and 192.
SCALES = {120: 5 / 4, 144: 3 / 2, 192: 2}

if __name__ == "__main__":
    disk = draw_diskette()
    write_bmp24(disk, os.path.join(HERE, "progress.bmp"))
    for dpi, scale in SCALES.items():
        write_bmp24(scaled(disk, round(32 * scale), round(31 * scale)), os.path.join(HERE, f"progress-{dpi}.bmp"))
    icon = draw_icon()
    write_ico16([icon] + [scaled(icon, round(32 * s), round(32 * s)) for s in SCALES.values()],
                os.path.join(HERE, "app_icon.ico"))
    write_png(icon, os.path.join(HERE, "app_icon.png"))
