#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""GB18030 -> UTF-8 by icvconv on real Chinese text, against Python's codecs
and the C library's iconv.

Usage: real_text_check.py ICVCONV SAMPLES_DIR CHANGES_HEADER WORK_DIR

The text is built here: the Chinese manual pages of the machine
(/usr/share/man/zh_CN) when they are installed, else the sample of the source
tree, written as GB18030 by Python (characters of the Basic Multilingual Plane
only: this mapping gives the supplementary ones no code).  icvconv's UTF-8
must be Python's bytes exactly, so must the text read back from the file
written as GB18030-2022, and the C library's iconv must give the same
characters except where the later editions of GB18030 moved a character
(the list of CHANGES_HEADER).  Exits 1 with the first difference.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys

MAN_DIR = "/usr/share/man/zh_CN"


def man_text():
    parts = []
    for root, _, files in os.walk(MAN_DIR):
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            opener = gzip.open if name.endswith(".gz") else open
            try:
                with opener(path, "rb") as f:
                    parts.append(f.read().decode("utf-8"))
            except (OSError, UnicodeDecodeError):
                continue
    return "".join(parts)


def corpus(samples_dir):
    text = man_text() if os.path.isdir(MAN_DIR) else ""
    source = MAN_DIR
    if len(text) < 1000:
        with open(os.path.join(samples_dir, "sample.utf8.txt"), encoding="utf-8") as f:
            text = f.read()
        source = "samples"
    return "".join(c for c in text if ord(c) <= 0xFFFF), source


def moved_characters(header):
    """Code points on either side of an edition change: the new character and
    the private-use value the 2000 edition gives the two-byte code."""
    moved = set()
    with open(header, encoding="utf-8") as f:
        for code, cp in re.findall(r"\{0x([0-9A-Fa-f]{4}), 0x([0-9A-Fa-f]+)\}", f.read()):
            moved.add(int(cp, 16))
            moved.add(ord(bytes.fromhex(code).decode("gb18030")))
    return moved


def first_difference(a, b):
    i = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
    return i, a[max(0, i - 20):i + 20], b[max(0, i - 20):i + 20]


def main():
    icvconv, samples_dir, header, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    text, source = corpus(samples_dir)
    gb = text.encode("gb18030")
    path = os.path.join(work, "real_text.gb18030")
    with open(path, "wb") as f:
        f.write(gb)
    print(f"{len(text)} characters from {source}, {len(gb)} bytes of GB18030")

    ours = subprocess.run([icvconv, "-t", "UTF-8", path], capture_output=True, check=True).stdout
    python = text.encode("utf-8")
    if ours != python:
        i, a, b = first_difference(ours, python)
        print(f"icvconv and Python differ at byte {i}: {a!r} / {b!r}")
        return 1

    # The same file read as GB18030, written as GB18030-2022 and read as
    # that: the same text (the editions differ in codes, not in characters).
    in_2022 = subprocess.run([icvconv, "-f", "GB18030", "-t", "GB18030-2022", path], capture_output=True,
                             check=True).stdout
    again = subprocess.run([icvconv, "-f", "GB18030-2022", "-t", "UTF-8"], input=in_2022, capture_output=True,
                           check=True).stdout
    if again != ours:
        i, a, b = first_difference(again, ours)
        print(f"GB18030 -> GB18030-2022 -> UTF-8 and GB18030 -> UTF-8 differ at byte {i}: {a!r} / {b!r}")
        return 1

    if shutil.which("iconv") is None:
        print("no iconv program: the C library comparison is left out")
        return 0
    libc = subprocess.run(["iconv", "-f", "GB18030", "-t", "UTF-8", path],
                          capture_output=True, check=True).stdout.decode("utf-8")
    ours_text = ours.decode("utf-8")
    if len(libc) != len(ours_text):
        print(f"the C library's iconv gives {len(libc)} characters, icvconv {len(ours_text)}")
        return 1
    moved = moved_characters(header)
    differ = [(k, a, b) for k, (a, b) in enumerate(zip(ours_text, libc)) if a != b]
    other = [(k, a, b) for k, a, b in differ if ord(a) not in moved or ord(b) not in moved]
    if other:
        k, a, b = other[0]
        print(f"the C library's iconv differs at character {k}: U+{ord(a):04X} / U+{ord(b):04X}")
        return 1
    print(f"the C library's iconv agrees but for {len(differ)} characters of the later editions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
