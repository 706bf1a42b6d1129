#!/usr/bin/env python3
"""same_png.py [--scene SCRIPT] [--diff OUT.png] REFERENCE CAPTURE: exit 0 when the capture matches
the reference: a pixel differs when any of its channels differs by more than CHANNEL_TOLERANCE, and
at most MAX_DIFFERING_FRACTION of the compared pixels may differ. The scene's "# ignore LEFT TOP
RIGHT BOTTOM" lines leave rectangles out, as in the Linux golden-frame test. --diff writes the
differing pixels in red over a dimmed copy of the capture. Prints the counts either way.

The Windows captures are compared with Windows references of their own: Direct3D 11 under Wine and
DirectWrite draw other edges and other glyphs than OpenGL and FreeType, so they never match the
Linux references. Run to run under Wine (llvmpipe underneath) they are identical; the tolerance is
the Linux test's per channel, and 0.1 % of the frame (about 920 pixels at 1280 x 720) in place of
its 20 pixels, so that a glyph edge rendered a shade off by another font rasteriser version passes
while a line of text (several thousand pixels), a panel or a missing reply does not."""
import argparse
import struct
import sys
import zlib

CHANNEL_TOLERANCE = 8
MAX_DIFFERING_FRACTION = 0.001


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = row
        rows.append(bytes(row) if channels == 3 else bytes(b for i, b in enumerate(row) if i % 4 != 3))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ignored_rectangles(scene):
    rectangles = []
    if scene:
        with open(scene, encoding="utf-8") as f:
            for line in f:
                if line.startswith("# ignore "):
                    rectangles.append(tuple(int(n) for n in line.split()[2:6]))
    return rectangles


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--scene")
    arguments.add_argument("--diff")
    arguments.add_argument("reference")
    arguments.add_argument("capture")
    options = arguments.parse_args()
    width, height, reference = read_png(options.reference)
    capture_width, capture_height, capture = read_png(options.capture)
    if (width, height) != (capture_width, capture_height):
        print(f"capture {capture_width} x {capture_height}, reference {width} x {height}")
        return 1
    ignored = ignored_rectangles(options.scene)
    compared = differing = largest = 0
    differs = []  # per row, whether each pixel differs (None: left out)
    for y in range(height):
        across = [(left, right) for left, top, right, bottom in ignored if top <= y < bottom]
        skipped = [any(left <= x < right for left, right in across) for x in range(width)] if across else None
        if reference[y] == capture[y]:
            # Most rows are equal: no need to look at their pixels.
            differs.append([None if skipped and skipped[x] else False for x in range(width)])
        else:
            row = []
            for x in range(width):
                if skipped and skipped[x]:
                    row.append(None)
                    continue
                worst = max(abs(a - b) for a, b in zip(reference[y][x * 3 : x * 3 + 3], capture[y][x * 3 : x * 3 + 3]))
                largest = max(largest, worst)
                row.append(worst > CHANNEL_TOLERANCE)
            differs.append(row)
        compared += sum(1 for d in differs[-1] if d is not None)
        differing += sum(1 for d in differs[-1] if d)
    allowed = int(compared * MAX_DIFFERING_FRACTION)
    print(f"{differing} of {compared} pixels differ by more than {CHANNEL_TOLERANCE} (at most {allowed} may),"
          f" the largest difference {largest}")
    if differing > allowed and options.diff:
        diff = []
        for got, row in zip(capture, differs):
            out = bytearray()
            for x, d in enumerate(row):
                out += b"\xff\0\0" if d else bytes(c // (8 if d is None else 3) for c in got[x * 3 : x * 3 + 3])
            diff.append(out)
        write_png(options.diff, width, height, diff)
    return 0 if differing <= allowed else 1


if __name__ == "__main__":
    sys.exit(main())
