#!/usr/bin/env python3
"""Draws the program's pictures (logo, green tick, door, icon) as PNG and ICO files.

Run once by hand when a picture changes; the results are committed beside this script.
Only the standard library is used: each picture is a function from a point to a colour,
supersampled for smooth edges.
"""
import math
import struct
import zlib

SS = 4  # samples per pixel along each axis


def png(width, height, shade):
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = shade((x + (sx + 0.5) / SS) / width, (y + (sy + 0.5) / SS) / height)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes(int(round(c / acc[3])) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(int(round(alpha * 255)))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


CLEAR = (0, 0, 0, 0.0)
BLUE = (24, 72, 160, 1.0)
WHITE = (255, 255, 255, 1.0)


def tick(x, y):
    # A round green badge with a white check mark.
    x, y = x * 52 / 45, y  # the picture is 52 x 45; keep the badge round
    cx, cy = 26 / 45, 0.5
    if math.hypot(x - cx, y - cy) > 0.46:
        return CLEAR
    d = min(seg_dist(x, y, 0.36, 0.52, 0.52, 0.68), seg_dist(x, y, 0.52, 0.68, 0.86, 0.32))
    return WHITE if d < 0.065 else (46, 160, 67, 1.0)


def logo(x, y):
    # A blue rounded square with a white arrow pointing up: data going to the portal.
    x, y = x * 67 / 56, y
    cx = 33.5 / 56
    if abs(x - cx) > 0.46 or abs(y - 0.5) > 0.46:
        return CLEAR
    corner = 0.14
    qx, qy = abs(x - cx) - (0.46 - corner), abs(y - 0.5) - (0.46 - corner)
    if qx > 0 and qy > 0 and math.hypot(qx, qy) > corner:
        return CLEAR
    if abs(x - cx) < 0.07 and 0.35 < y < 0.8:
        return WHITE
    if y > 0.18 and y < 0.45 and abs(x - cx) < (y - 0.18) * 0.9:
        return WHITE
    return BLUE


def door(x, y):
    # A brown door in a grey frame, slightly open, with a golden knob.
    if not (0.15 < x < 0.85 and 0.05 < y < 0.97):
        return CLEAR
    if not (0.22 < x < 0.78 and 0.11 < y < 0.97):
        return (110, 110, 110, 1.0)
    if math.hypot(x - 0.68, y - 0.55) < 0.045:
        return (230, 190, 40, 1.0)
    return (150, 90, 40, 1.0) if x > 0.3 else (60, 40, 20, 1.0)


def icon(x, y):
    return logo(x * 56 / 67 + (67 - 56) / 2 / 67, y)


def ico(images):
    # An ICO file whose entries are PNG images (read by Windows and by Qt alike).
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


if __name__ == "__main__":
    with open("tick.png", "wb") as f:
        f.write(png(52, 45, tick))
    with open("logo.png", "wb") as f:
        f.write(png(67, 56, logo))
    with open("door.png", "wb") as f:
        f.write(png(32, 32, door))
    with open("duvelin.ico", "wb") as f:
        f.write(ico([(s, png(s, s, icon)) for s in (16, 32, 48, 256)]))
