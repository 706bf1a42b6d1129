#!/usr/bin/env python3
"""The comparisons the Windows tests rest on, against the differences they must let through and
those they must catch: startup_log.py, same_json.py --tolerance --members, same_png.py."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(HERE, script), *args], capture_output=True, text=True)


def expect(name, result, passes):
    if (result.returncode == 0) != passes:
        failures.append(f"{name}: expected {'a pass' if passes else 'a failure'}, got {result.stdout.strip()!r}")


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


LINUX_LOG = """[10:00:00] ---> START OF DEBUG CONSOLE <---
[10:00:00] Loading config files... done!
[10:00:00] Enumerating hardware...
[10:00:00] > llvmpipe (LLVM 15.0.6, 256 bits)
[10:00:00] > 0MB / [10:00:00] done!
[10:00:00] Initializing D3D11... done!
[10:00:00] Loading fonts... done!
[10:00:01] ----> END OF DEBUG CONSOLE <----
"""
# Another adapter, its memory and refresh rates, CR LF line ends, a line of its own.
WINDOWS_LOG = (
    LINUX_LOG.replace("> llvmpipe (LLVM 15.0.6, 256 bits)", "> AMD Radeon RX 6700")
    .replace("> 0MB / [10:00:00] done!", "> 1024MB / 60Hz\n[10:00:00] 75Hz\n[10:00:00] done!")
    .replace("[10:00:00] Loading fonts", "[10:00:00] Something new\n[10:00:00] Loading fonts")
    .replace("\n", "\r\n")
)


def startup_log_cases(folder):
    linux = write(folder, "linux.txt", LINUX_LOG)
    cases = [
        ("another machine's hardware lines", WINDOWS_LOG, True),
        ("a line missing", WINDOWS_LOG.replace("[10:00:00] Loading fonts... done!\r\n", ""), False),
        ("two lines swapped", WINDOWS_LOG.replace("Loading fonts", "X").replace("Initializing D3D11", "Loading fonts")
         .replace("X", "Initializing D3D11"), False),
        ("a line's text changed", WINDOWS_LOG.replace("config files", "config file"), False),
        ("a line without its stamp", WINDOWS_LOG.replace("[10:00:00] Loading fonts", "Loading fonts"), False),
        ("a refresh rate that is no number", WINDOWS_LOG.replace("75Hz", "fast"), False),
        ("no video memory", WINDOWS_LOG.replace("> 1024MB / ", "> "), False),
    ]
    for name, text, passes in cases:
        expect(f"startup_log: {name}", run("startup_log.py", linux, write(folder, "windows.txt", text)), passes)


def same_json_cases(folder):
    dump = {"frame": 60, "player": {"position": [1.0, 0.3, 0.31]}, "objects": [{"kind": 3, "speed": -3.16}],
            "timer": 12.5}
    a = write(folder, "a.json", json.dumps(dump))

    def changed(change):
        copy = json.loads(json.dumps(dump))
        change(copy)
        return write(folder, "b.json", json.dumps(copy))

    cases = [
        ("a position off by less than the tolerance", lambda d: d["player"]["position"].__setitem__(2, 0.314), True),
        ("a position off by more", lambda d: d["player"]["position"].__setitem__(2, 0.32), False),
        ("a member left out differs", lambda d: d.__setitem__("timer", 99), True),
        ("an object's kind differs", lambda d: d["objects"][0].__setitem__("kind", 4), False),
        ("an object missing", lambda d: d["objects"].clear(), False),
    ]
    for name, change, passes in cases:
        result = run("same_json.py", "--tolerance", "0.005", "--members", "player,objects", a, changed(change))
        expect(f"same_json: {name}", result, passes)


def same_png_cases(folder):
    # The module's PNG writer, without running its command line.
    sys.path.insert(0, HERE)
    import same_png

    png = vars(same_png)
    width, height = 100, 50  # 5000 pixels: at most 5 may differ

    def image(name, box=None, shift=0, size=(width, height)):
        rows = []
        for y in range(size[1]):
            row = bytearray()
            for x in range(size[0]):
                inside = box and box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[2]
                row += bytes((200, 40, 40) if inside else (min(255, x * 2 + shift), y * 4, 100))
            rows.append(row)
        path = os.path.join(folder, name)
        png["write_png"](path, size[0], size[1], rows)
        return path

    reference = image("reference.png")
    scene = write(folder, "scene.txt", "at 5 capture c.png\n# ignore 60 10 90 40\n")
    cases = [
        ("the same frame", image("c1.png"), [], True),
        ("every channel off by the tolerance", image("c2.png", shift=8), [], True),
        ("a 2 x 2 box", image("c3.png", box=(10, 10, 2)), [], True),
        ("a 3 x 3 box", image("c4.png", box=(10, 10, 3)), [], False),
        ("a 10 x 10 box inside an ignored rectangle", image("c5.png", box=(70, 20, 10)), ["--scene", scene], True),
        ("another size", image("c6.png", size=(width, height - 1)), [], False),
    ]
    for name, capture, options, passes in cases:
        expect(f"same_png: {name}", run("same_png.py", *options, reference, capture), passes)


with tempfile.TemporaryDirectory() as folder:
    startup_log_cases(folder)
    same_json_cases(folder)
    same_png_cases(folder)
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
