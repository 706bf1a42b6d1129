#!/usr/bin/env python3
"""same_json.py [--tolerance ABS] [--members NAME,...] A B: exit 0 when the two outputs are the same
text apart from numbers, and every number agrees within float precision (the C libraries round
trigonometry differently in the last bit, which shows in values near zero) or, with --tolerance,
within ABS. --members compares only those top-level members of two JSON objects. Otherwise names
the first difference."""
import argparse
import json
import re
import sys

NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")


def parts(text):
    return NUMBER.split(text), [float(n) for n in NUMBER.findall(text)]


def members(text, names):
    whole = json.loads(text)
    return "\n".join(f"{name}: {json.dumps(whole.get(name))}" for name in names)


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--tolerance", type=float)
    arguments.add_argument("--members")
    arguments.add_argument("a")
    arguments.add_argument("b")
    options = arguments.parse_args()
    with open(options.a, encoding="utf-8") as a, open(options.b, encoding="utf-8") as b:
        texts = a.read(), b.read()
    if options.members:
        texts = [members(text, options.members.split(",")) for text in texts]
    (textA, numbersA), (textB, numbersB) = parts(texts[0]), parts(texts[1])
    if textA != textB:
        for i, (x, y) in enumerate(zip(textA, textB)):
            if x != y:
                print(f"text differs: {x[:80]!r} / {y[:80]!r}")
                return 1
        print("text differs in length")
        return 1
    largest = 0.0
    for i, (x, y) in enumerate(zip(numbersA, numbersB)):
        allowed = options.tolerance if options.tolerance is not None else 1e-6 + 1e-6 * max(abs(x), abs(y))
        if abs(x - y) > allowed:
            print(f"number differs after {textA[i][-60:]!r}: {x!r} / {y!r}")
            return 1
        largest = max(largest, abs(x - y))
    if options.tolerance is not None:
        print(f"largest difference {largest:.3g}")
    return 0


sys.exit(main())
