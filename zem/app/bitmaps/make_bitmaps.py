#!/usr/bin/env python3
"""Draws the two splash pictures of ZEM (bitmap 228 start-up, 240 conversion)
as PNG files: a gradient, the program's letters and a crimp force curve."""
import math
import struct
import sys
import zlib

W, H = 400, 300

# Block letters on a 5 x 7 grid.
GLYPHS = {
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
}


def picture(top, bottom, accent, word):
    px = [[(0, 0, 0)] * W for _ in range(H)]
    for y in range(H):
        t = y / (H - 1)
        row = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        px[y] = [row] * W
        px[y] = list(px[y])
    # grid of the chart
    for x in range(40, 361, 40):
        for y in range(60, 230):
            px[y][x] = tuple(min(255, c + 25) for c in px[y][x])
    for y in range(60, 231, 34):
        for x in range(40, 361):
            px[y][x] = tuple(min(255, c + 25) for c in px[y][x])
    # force over stroke: a rising crimp peak
    prev = None
    for x in range(40, 361):
        s = (x - 40) / 320
        f = math.exp(-((s - 0.72) ** 2) / 0.012) * 0.85 + 0.1 * s
        y = int(228 - f * 160)
        if prev is not None:
            for yy in range(min(prev, y), max(prev, y) + 1):
                for d in (-1, 0, 1):
                    px[yy][x + d] = accent
        prev = y
    # the word, 6 pixels per grid cell
    scale = 6
    x0 = 40
    for ch in word:
        g = GLYPHS[ch]
        for gy, line in enumerate(g):
            for gx, cell in enumerate(line):
                if cell == "#":
                    for yy in range(14 + gy * scale, 14 + (gy + 1) * scale):
                        for xx in range(x0 + gx * scale, x0 + (gx + 1) * scale):
                            px[yy // 1][xx] = (240, 240, 240)
        x0 += 6 * scale
    return px


def write_png(path, px):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBB", *p) for p in row) for row in px)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(px[0]), len(px), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_png(folder + "/bitmap_228.png", picture((20, 40, 90), (5, 10, 30), (255, 190, 40), "ZEM"))
    write_png(folder + "/bitmap_240.png", picture((60, 30, 20), (15, 8, 5), (90, 220, 255), "DB"))
