#!/usr/bin/env python3
"""Writes the PNG fixtures of the picture tests (kept in the tree; run again only to change them).

Every picture is 5 x 3 pixels of the same content, stored in another form: the tests read each
and expect the same colours. The damaged one is the 8-bit picture with its data cut short.
"""
import os
import struct
import zlib

W, H = 5, 3
# (r, g, b, a) in 16 bits: the 8-bit forms store the high byte, which is the same value here.
PIXELS = [[(0xFFFF * ((x + y) % 2), 0x3333 * x, 0x5555 * y, 0xFFFF) for x in range(W)]
          for y in range(H)]


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(color_type, depth, rows, interlace=0, extra=b""):
    header = struct.pack(">IIBBBBB", W, H, depth, color_type, 0, 0, interlace)
    data = zlib.compress(b"".join(rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def rgb8(p):
    return bytes([p[0] >> 8, p[1] >> 8, p[2] >> 8])


def rows_of(pack, coords=None):
    coords = coords or [[(x, y) for x in range(W)] for y in range(H)]
    return [b"\0" + b"".join(pack(PIXELS[y][x]) for x, y in line) for line in coords if line]


def adam7():
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    lines = []
    for x0, y0, dx, dy in passes:
        for y in range(y0, H, dy):
            lines.append([(x, y) for x in range(x0, W, dx)])
    return lines


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    palette = sorted({PIXELS[y][x] for y in range(H) for x in range(W)})
    index = {p: i for i, p in enumerate(palette)}
    # The palette picture's last colour is half transparent through tRNS.
    alpha = bytes([0xFF] * (len(palette) - 1) + [0x80])
    half = palette[-1]
    pictures = {
        "rgb8.png": png(2, 8, rows_of(rgb8)),
        "rgb16.png": png(2, 16, rows_of(lambda p: struct.pack(">HHH", *p[:3]))),
        "palette.png": png(3, 8, rows_of(lambda p: bytes([index[p]])),
                           extra=chunk(b"PLTE", b"".join(rgb8(p) for p in palette)) +
                           chunk(b"tRNS", alpha)),
        "rgba8.png": png(6, 8, rows_of(lambda p: rgb8(p) + bytes([0x80 if p == half else 0xFF]))),
        "interlaced.png": png(2, 8, rows_of(rgb8, adam7()), interlace=1),
    }
    damaged = bytearray(pictures["rgb8.png"])
    start = damaged.index(b"IDAT") + 4
    pictures["damaged.png"] = bytes(damaged[:start + 6])
    for name, data in pictures.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
