#!/usr/bin/env python3
"""same_json.py A B: exit 0 when the two outputs are the same text apart from numbers, and every
number agrees within float precision (the C libraries round trigonometry differently in the last
bit, which shows in values near zero). Otherwise names the first difference."""
import re
import sys

NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")


def parts(text):
    return NUMBER.split(text), [float(n) for n in NUMBER.findall(text)]


def main():
    with open(sys.argv[1], encoding="utf-8") as a, open(sys.argv[2], encoding="utf-8") as b:
        (textA, numbersA), (textB, numbersB) = parts(a.read()), parts(b.read())
    if textA != textB:
        for i, (x, y) in enumerate(zip(textA, textB)):
            if x != y:
                print(f"text differs: {x[:80]!r} / {y[:80]!r}")
                return 1
        print("text differs in length")
        return 1
    for x, y in zip(numbersA, numbersB):
        if abs(x - y) > 1e-6 + 1e-6 * max(abs(x), abs(y)):
            print(f"number differs: {x!r} / {y!r}")
            return 1
    return 0


sys.exit(main())
