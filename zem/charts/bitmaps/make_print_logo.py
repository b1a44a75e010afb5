#!/usr/bin/env python3
"""Draws the print logo of the report pages (bitmap 613, 185 x 85) as a PNG
file: the program's name in a thin frame, a small crimp force curve beside
it and a line of text below, on white."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_logo import GLYPHS, NAVY, ORANGE, word, write_png  # noqa: E402

W, H = 185, 85


def picture():
    px = [[(255, 255, 255)] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            if x < 2 or y < 2 or x >= W - 2 or y >= H - 2:
                px[y][x] = NAVY
    word(px, "ZEM", 12, 10, 6, NAVY)
    # force over stroke beside the name
    prev = None
    for x in range(128, 173):
        s = (x - 128) / 44
        f = math.exp(-((s - 0.7) ** 2) / 0.015) * 0.85 + 0.08 * s
        y = int(52 - f * 40)
        if prev is not None:
            for yy in range(min(prev, y), max(prev, y) + 1):
                px[yy][x] = ORANGE
        prev = y
    for x in range(126, 175):
        px[53][x] = NAVY
    for y in range(10, 54):
        px[y][126] = NAVY
    word(px, "CRIMP QUALITY", 15, 64, 2, NAVY)
    return px


if __name__ == "__main__":
    assert all(ch in GLYPHS for ch in "ZEMCRIMPQUALITY ")
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_png(folder + "/bitmap_613.png", picture())
