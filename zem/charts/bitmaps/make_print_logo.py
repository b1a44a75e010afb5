#!/usr/bin/env python3
"""Draws the print logo of the report pages (bitmap 613, 185 x 85) as a PNG
file: the program's name in a thin frame, a small crimp force curve beside
it and a line of text below, on white."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_logo import GLYPHS, NAVY, crimp, frame, word, write_png  # noqa: E402

W, H = 185, 85


def picture():
    px = [[(255, 255, 255)] * W for _ in range(H)]
    frame(px, 2)
    word(px, "ZEM", 12, 10, 6, NAVY)
    # force over stroke beside the name
    crimp(px, 132, 172, 51, 36, (0,))
    word(px, "CRIMP QUALITY", 15, 64, 2, NAVY)
    return px


if __name__ == "__main__":
    assert all(ch in GLYPHS for ch in "ZEMCRIMPQUALITY ")
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_png(folder + "/bitmap_613.png", picture())
