#!/usr/bin/env python3
"""Compares pictures by their pixels, whatever their PNG encoding.

  pixels.py same A.png B.png       exit 0 when both show the same colours
  pixels.py window-icon ICON.png   reads `xprop -notype 32c _NET_WM_ICON` on
                                   standard input; exit 0 when the window's
                                   icon shows the PNG's colours
"""
import struct
import sys
import zlib


def decode_png(path):
    """Width, height and the (r, g, b) of every pixel, row by row."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, compressed, palette, header = 8, b"", None, None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[k:k + 3]) for k in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
    width, height, depth, colour_type, _, _, interlace = header
    if interlace:
        raise ValueError(f"{path}: interlaced")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(compressed)
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                line[x] = (line[x] + near[2]) & 255
        previous = line
        rows.append(row_colours(line, width, depth, colour_type, palette))
    return width, height, rows


def row_colours(line, width, depth, colour_type, palette):
    if colour_type == 3 or (colour_type == 0 and depth < 8):
        per_byte = 8 // depth
        values = [(line[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                  for x in range(width)]
        if colour_type == 3:
            return [palette[v] for v in values]
        scale = 255 // ((1 << depth) - 1)
        return [(v * scale,) * 3 for v in values]
    if depth != 8:
        raise ValueError("16-bit samples are not read")
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    pixels = [line[x * channels:(x + 1) * channels] for x in range(width)]
    if colour_type in (0, 4):
        return [(p[0],) * 3 for p in pixels]
    return [tuple(p[:3]) for p in pixels]


def same(first, second):
    a, b = decode_png(first), decode_png(second)
    if a[:2] != b[:2]:
        print(f"sizes differ: {a[0]}x{a[1]} and {b[0]}x{b[1]}", file=sys.stderr)
        return 1
    differing = sum(pa != pb for ra, rb in zip(a[2], b[2]) for pa, pb in zip(ra, rb))
    if differing:
        print(f"{differing} pixels differ", file=sys.stderr)
        return 1
    return 0


def window_icon(icon_path):
    text = sys.stdin.read()
    if "=" not in text:
        print(f"the window has no icon: {text.strip()}", file=sys.stderr)
        return 1
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    width, height, argb = values[0], values[1], values[2:2 + values[0] * values[1]]
    icon_width, icon_height, rows = decode_png(icon_path)
    if (width, height) != (icon_width, icon_height):
        print(f"the window's icon is {width}x{height}, the file {icon_width}x{icon_height}",
              file=sys.stderr)
        return 1
    expected = [(255 << 24) | (r << 16) | (g << 8) | b for row in rows for (r, g, b) in row]
    differing = sum(got != want for got, want in zip(argb, expected))
    if len(argb) != len(expected) or differing:
        print(f"{differing} of the icon's pixels differ", file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "same":
        return same(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "window-icon":
        return window_icon(argv[2])
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
