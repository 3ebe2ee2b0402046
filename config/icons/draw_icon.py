#!/usr/bin/env python3
"""Draws the application icon (a badge with a glowing warning triangle) into the
PNG, ICO and ICNS files of this folder. Run it again after changing the drawing."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SAMPLES = 4  # per axis, for anti-aliasing


def triangle(size):
    c = size / 2
    return [(c, c - 0.30 * size), (c - 0.27 * size, c + 0.19 * size), (c + 0.27 * size, c + 0.19 * size)]


def edge_distance(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside(p, tri):
    def side(a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
    s = [side(tri[i], tri[(i + 1) % 3]) for i in range(3)]
    return all(v >= 0 for v in s) or all(v <= 0 for v in s)


def sample(x, y, size, tri):
    """Colour (r, g, b, a) at a point, straight alpha, 0..1."""
    c = size / 2
    r = math.hypot(x - c, y - c)
    outer, inner = 0.484 * size, 0.436 * size
    if r > outer:
        return (0, 0, 0, 0)
    if r > inner:  # the steel-blue band, a little see-through
        return (0.36, 0.52, 0.66, 0.82)
    outline = 0.05 * size
    d = min(edge_distance((x, y), tri[i], tri[(i + 1) % 3]) for i in range(3))
    if d <= outline:
        return (0.91, 0.27, 0.13, 1)
    if inside((x, y), tri):
        centre = (c, c + 0.02 * size)
        t = min(1.0, math.hypot(x - centre[0], y - centre[1]) / (0.22 * size))
        return (1.0, 1.0 - 0.45 * t, 1.0 - 0.95 * t, 1)  # white at the centre, orange outwards
    return (0.098, 0.129, 0.157, 1)  # the dark disc


def render(size):
    tri = triangle(size)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, size, tri)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(255 * v / acc[3]) for v in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(255 * alpha)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    images = {}
    for size in (32, 128, 256):
        images[size] = png(render(size), size)
    (HERE / "32x32.png").write_bytes(images[32])
    (HERE / "128x128.png").write_bytes(images[128])
    (HERE / "128x128@2x.png").write_bytes(images[256])
    (HERE / "icon.ico").write_bytes(ico([(32, images[32]), (256, images[256])]))
    (HERE / "icon.icns").write_bytes(icns([(b"ic07", images[128]), (b"ic08", images[256])]))
    rows = render(32)
    alphas = [r[i] for r in rows for i in range(3, len(r), 4)]
    print("32x32: transparent", alphas.count(0), "opaque", alphas.count(255),
          "partial", len(alphas) - alphas.count(0) - alphas.count(255))


if __name__ == "__main__":
    main()
