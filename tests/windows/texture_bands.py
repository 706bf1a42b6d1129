#!/usr/bin/env python3
"""texture_bands.py EMPTY.png CHARACTER.png: exit 0 when, among the pixels where the capture with
the test humanoid differs from the same view without a character, each of the four hues of its
texture's bands (red, green, blue, yellow) covers more than 20 pixels; prints the counts. The same
rule as the Linux end-to-end test (TheHumanoidShowsItsTexturesColours)."""
import sys

from same_png import read_png

MIN_PIXELS = 20


def bands(empty, character):
    _, _, empty_rows = read_png(empty)
    width, height, rows = read_png(character)
    count = {"red": 0, "green": 0, "blue": 0, "yellow": 0}
    for y in range(height):
        for x in range(width):
            r, g, b = rows[y][3 * x : 3 * x + 3]
            q = empty_rows[y][3 * x : 3 * x + 3]
            if abs(r - q[0]) + abs(g - q[1]) + abs(b - q[2]) < 24:
                continue
            if r > 2 * g + 20 and r > 2 * b + 20:
                count["red"] += 1
            elif g > 2 * r + 20 and g > 2 * b + 20:
                count["green"] += 1
            elif b > 2 * r + 20 and b > 2 * g + 20:
                count["blue"] += 1
            elif r > 2 * b + 20 and g > 2 * b + 20 and abs(r - g) < r // 3:
                count["yellow"] += 1
    return count


def main():
    count = bands(sys.argv[1], sys.argv[2])
    print(" ".join(f"{name} {n}" for name, n in count.items()))
    return 0 if all(n > MIN_PIXELS for n in count.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
