#!/usr/bin/env python3
"""Draws the tree icons (32 x 32 PNG, RGBA) of the object trees.

Run from this folder: python3 draw_icons.py. Shapes are rasterised with 4x4
supersampling; only the standard library is used.
"""
import math
import struct
import zlib

SIZE = 32
SS = 4


class Canvas:
    def __init__(self):
        n = SIZE * SS
        self.n = n
        self.px = [[(0, 0, 0, 0)] * n for _ in range(n)]

    def fill(self, inside, colour):
        for y in range(self.n):
            fy = (y + 0.5) / SS
            row = self.px[y]
            for x in range(self.n):
                if inside((x + 0.5) / SS, fy):
                    row[x] = colour

    def rect(self, x0, y0, x1, y1, colour, radius=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 + 1e-9
        self.fill(inside, colour)

    def frame(self, x0, y0, x1, y1, colour, fillc, w=1.0, radius=0.0):
        self.rect(x0, y0, x1, y1, colour, radius)
        self.rect(x0 + w, y0 + w, x1 - w, y1 - w, fillc, max(0.0, radius - w))

    def ellipse(self, cx, cy, rx, ry, colour):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, colour)

    def line(self, points, colour, w=1.5):
        def dist(px, py, ax, ay, bx, by):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
            return math.hypot(px - ax - t * dx, py - ay - t * dy)
        segs = list(zip(points, points[1:]))
        self.fill(lambda x, y: any(dist(x, y, *a, *b) <= w / 2 for a, b in segs), colour)

    def png(self, path):
        raw = bytearray()
        for y in range(SIZE):
            raw.append(0)
            for x in range(SIZE):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    for sx in range(SS):
                        r, g, b, a = self.px[y * SS + sy][x * SS + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                if a:
                    raw += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)])
                else:
                    raw += bytes(4)

        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(chunk(b"IEND", b""))


OUTLINE = (60, 60, 70, 255)
FOLDER = (242, 196, 74, 255)
FOLDER_BACK = (214, 160, 48, 255)
PAPER = (252, 252, 248, 255)
BLUE = (70, 110, 190, 255)
DB = (120, 150, 200, 255)
DB_TOP = (170, 195, 235, 255)
RED = (205, 40, 40, 255)
GREY = (170, 175, 185, 255)
SCREEN = (60, 170, 90, 255)


def folder(c, dx=0.0, dy=0.0, scale=1.0):
    s = scale
    c.rect(3 + dx, 7 + dy, 3 + dx + 11 * s, 7 + dy + 6 * s, OUTLINE, 1.5)
    c.rect(4 + dx, 8 + dy, 3 + dx + 10 * s, 7 + dy + 5 * s, FOLDER_BACK, 1)
    c.frame(3 + dx, 10 + dy, 3 + dx + 26 * s, 10 + dy + 17 * s, OUTLINE, FOLDER, 1.2, 1.5)


def page(c, x0, y0, x1, y1, lines=True):
    c.frame(x0, y0, x1, y1, OUTLINE, PAPER, 1.2, 0.8)
    if lines:
        for k in range(3):
            y = y0 + 5 + k * 4
            if y < y1 - 2:
                c.rect(x0 + 3, y, x1 - 3, y + 1.2, BLUE)


def curve(c, x0, y0, x1, y1):
    pts = []
    for k in range(13):
        t = k / 12
        x = x0 + t * (x1 - x0)
        y = y1 - (y1 - y0) * math.exp(-((t - 0.62) / 0.2) ** 2)
        pts.append((x, y))
    c.line(pts, RED, 2.0)


def device(c, x0, y0, x1, y1):
    c.frame(x0, y0, x1, y1, OUTLINE, GREY, 1.2, 2)
    c.frame(x0 + 3, y0 + 3, x1 - 3, y0 + (y1 - y0) * 0.55, OUTLINE, SCREEN, 1)
    for k in range(3):
        cx = x0 + 5 + k * 5
        c.ellipse(cx, y1 - 4, 1.6, 1.6, OUTLINE)


def icon_300(c):  # project database
    c.rect(6, 8, 26, 26, OUTLINE)
    c.rect(7.2, 8, 24.8, 26, DB)
    c.ellipse(16, 26, 10, 3.5, OUTLINE)
    c.ellipse(16, 25.6, 8.8, 2.6, DB)
    c.rect(7.2, 8, 24.8, 25.5, DB)
    c.ellipse(16, 8, 10, 3.5, OUTLINE)
    c.ellipse(16, 8, 8.8, 2.5, DB_TOP)
    for y in (14, 20):
        c.line([(7, y + 1), (11, y + 2.4), (16, y + 2.9), (21, y + 2.4), (25, y + 1)], OUTLINE, 1.0)


def icon_304(c):  # projects
    folder(c, 4, -3, 0.85)
    folder(c, -1, 3, 0.85)


def icon_303(c):  # project
    folder(c)


def icon_305(c):  # sessions
    page(c, 10, 3, 28, 24, False)
    page(c, 7, 6, 25, 27, False)
    page(c, 4, 9, 22, 30)


def icon_302(c):  # session, curves
    page(c, 5, 3, 27, 29, False)
    c.line([(8, 25), (24, 25)], OUTLINE, 1.0)
    c.line([(8, 25), (8, 6)], OUTLINE, 1.0)
    curve(c, 9, 8, 24, 24)


def icon_306(c):  # devices
    device(c, 10, 3, 29, 19)
    device(c, 3, 12, 22, 29)


def icon_307(c):  # device
    device(c, 3, 5, 29, 28)


for ident, draw in (("300", icon_300), ("302", icon_302), ("303", icon_303), ("304", icon_304),
                    ("305", icon_305), ("306", icon_306), ("307", icon_307)):
    canvas = Canvas()
    draw(canvas)
    canvas.png("icon_%s.png" % ident)
