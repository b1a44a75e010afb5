#!/usr/bin/env python3
"""Draws the logo of the main view's empty page (bitmap 612, 553 x 300) as a
PNG file: a framed panel with the program's name, a crimp force curve and a
line of text below."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "bitmaps"))
from make_bitmaps import GLYPHS as SPLASH_GLYPHS, write_png  # noqa: E402

W, H = 553, 300
NAVY = (20, 40, 90)
ORANGE = (235, 130, 20)

# Block letters on a 5 x 7 grid: those of the splash pictures and these.
GLYPHS = dict(SPLASH_GLYPHS)
GLYPHS.update({
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
})


def word(px, text, x0, y0, scale, colour):
    for ch in text:
        for gy, line in enumerate(GLYPHS[ch]):
            for gx, cell in enumerate(line):
                if cell != "#":
                    continue
                for y in range(y0 + gy * scale, y0 + (gy + 1) * scale):
                    for x in range(x0 + gx * scale, x0 + (gx + 1) * scale):
                        px[y][x] = colour
        x0 += 6 * scale


def frame(px, width):
    """A navy frame of that width along the picture's edges."""
    h, w = len(px), len(px[0])
    for y in range(h):
        for x in range(w):
            if x < width or y < width or x >= w - width or y >= h - width:
                px[y][x] = NAVY


def crimp(px, x0, x1, base, height, thickness):
    """Force over stroke from x0 to x1 (exclusive), the peak at 70 % of the
    stroke reaching height above base, in orange on two navy axes."""
    prev = None
    for x in range(x0, x1):
        s = (x - x0) / (x1 - 1 - x0)
        f = math.exp(-((s - 0.7) ** 2) / 0.015) * 0.85 + 0.08 * s
        y = int(base - f * height)
        if prev is not None:
            for yy in range(min(prev, y), max(prev, y) + 1):
                for d in thickness:
                    px[yy][x + d] = ORANGE
        prev = y
    for x in range(x0 - 4, x1 + 5):
        px[base + 2][x] = NAVY
    for y in range(base - height - 10, base + 3):
        px[y][x0 - 4] = NAVY


def picture():
    px = []
    for y in range(H):
        t = y / (H - 1)
        px.append([(int(250 - 20 * t), int(250 - 14 * t), int(252 - 6 * t))] * W)
    px = [list(row) for row in px]
    frame(px, 4)
    # the name, 16 px per grid cell, and a line of text below it
    word(px, "ZEM", 40, 40, 16, NAVY)
    word(px, "CRIMP QUALITY", 40, 240, 4, NAVY)
    # force over stroke: a crimp peak beside the name
    crimp(px, 330, 521, 200, 150, (-1, 0, 1))
    return px


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_png(folder + "/bitmap_612.png", picture())
