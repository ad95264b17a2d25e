#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the tables of docs/gb18030-editions.md: every code whose value
differs between GB18030 (the 2000 edition) and GB18030-2022, and the values
the 2022 edition keeps where the C library departs from it, each with what
this project's modules, the C library's iconv, ICU and Python give.

The modules are run through a built icvconv; the C library through iconv(1),
ICU through uconv(1), Python through its gb18030 codec.  "—" is a code or a
value that the converter rejects.

Usage: tools/gb18030_editions_table.py ICVCONV
"""

import subprocess
import sys

# Two-byte codes whose character moved (the 2005 change, then the 2022 ones).
MOVED = [0xA8BC, 0xA6D9, 0xA6DA, 0xA6DB, 0xA6DC, 0xA6DD, 0xA6DE, 0xA6DF, 0xA6EC, 0xA6ED,
         0xA6F3, 0xFE59, 0xFE61, 0xFE66, 0xFE67, 0xFE6D, 0xFE7E, 0xFE90, 0xFEA0]
# Two-byte codes that both editions keep on private-use values.
KEPT = [0xFE51, 0xFE52, 0xFE53, 0xFE6C, 0xFE76, 0xFE91]
# The ends and one inside of the range that only the 2022 edition maps.
SUPPLEMENTARY = [0x90308130, 0x95328236, 0xE3329A35]


def run(command, data):
    p = subprocess.run(command, input=data, capture_output=True)
    return p.stdout if p.returncode == 0 and p.stdout else None


def code_point(utf32):
    return None if utf32 is None or len(utf32) != 4 else int.from_bytes(utf32, "big")


def decoders(icvconv):
    return [
        lambda b: code_point(run([icvconv, "-f", "GB18030", "-t", "UTF-32BE"], b)),
        lambda b: code_point(run([icvconv, "-f", "GB18030-2022", "-t", "UTF-32BE"], b)),
        lambda b: code_point(run(["iconv", "-f", "GB18030", "-t", "UTF-32BE"], b)),
        lambda b: code_point(run(["uconv", "-f", "gb18030", "-t", "UTF-32BE", "--callback", "stop"], b)),
        python_decode,
    ]


def python_decode(b):
    try:
        s = b.decode("gb18030")
    except UnicodeDecodeError:
        return None
    return ord(s) if len(s) == 1 else None


def code_bytes(code):
    return code.to_bytes(2 if code <= 0xFFFF else 4, "big")


def show(v):
    return "—" if v is None else "U+%04X" % v


HEADER = ("| code | GB18030 | GB18030-2022 | C library's iconv | ICU | Python |\n"
          "|---|---|---|---|---|---|")


def rows(codes, decode):
    for code in codes:
        b = code_bytes(code)
        print("| 0x%X | %s |" % (code, " | ".join(show(d(b)) for d in decode)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    icvconv = sys.argv[1]
    decode = decoders(icvconv)
    # The four-byte code that held each moved character in the 2000 edition.
    former = []
    for code in MOVED:
        character = decode[1](code_bytes(code))
        old = run([icvconv, "-f", "UTF-32BE", "-t", "GB18030"], character.to_bytes(4, "big"))
        former.append(int.from_bytes(old, "big"))
    print("Two-byte codes whose character moved:\n")
    print(HEADER)
    rows(MOVED, decode)
    print("\nThe four-byte codes that held those characters in the 2000 edition:\n")
    print(HEADER)
    rows(former, decode)
    print("\nThe range that only the 2022 edition maps (both ends and U+20000):\n")
    print(HEADER)
    rows(SUPPLEMENTARY, decode)
    print("\nCodes both editions keep on private-use values:\n")
    print(HEADER)
    rows(KEPT, decode)


if __name__ == "__main__":
    main()
