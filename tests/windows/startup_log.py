#!/usr/bin/env python3
"""startup_log.py LINUX_LOG WINDOWS_LOG: exit 0 when the Windows log.txt has every line of the Linux
one, in order, each behind a time stamp. The hardware lines (the GPU's name, video memory and the
refresh rates, up to "done!") name the machine: both logs' must match HARDWARE instead of each
other. Otherwise names the first line missing."""
import re
import sys

# Every line starts with one; a piece logged with a stamp onto an open line may carry one inside it.
STAMP = re.compile(r"\[\d\d:\d\d:\d\d\] ")
# The adapter's name, then its memory and one line per refresh rate of the desktop's size (none
# without a display: a headless Linux run), and "done!" on the last.
HARDWARE = re.compile(r"> .+\n> \d+MB / (?:\d+Hz\n)*done!")


def lines(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        return [line.rstrip("\r\n") for line in log]


def unstamped(path, out):
    """The lines without their stamps, the hardware lines joined into one; None if one lacks its stamp."""
    result, hardware = [], None
    for line in lines(path):
        if not STAMP.match(line):
            print(f"{path}: no time stamp: {line!r}", file=out)
            return None
        text = STAMP.sub("", line)
        if hardware is not None:
            hardware.append(text)
            if text.endswith("done!"):
                result.append("\n".join(hardware))
                hardware = None
            continue
        result.append(text)
        if text == "Enumerating hardware...":
            hardware = []
    return result


def main():
    linux, windows = (unstamped(path, sys.stdout) for path in sys.argv[1:3])
    if linux is None or windows is None:
        return 1
    at = 0
    for want in linux:
        if HARDWARE.fullmatch(want):
            found = lambda line: HARDWARE.fullmatch(line)
        else:
            found = lambda line: line == want
        while at < len(windows) and not found(windows[at]):
            at += 1
        if at == len(windows):
            print(f"missing or out of order on Windows: {want!r}")
            return 1
        at += 1
    if not any(HARDWARE.fullmatch(line) for line in linux):
        print("the Linux log has no hardware lines of the expected form")
        return 1
    return 0


sys.exit(main())
