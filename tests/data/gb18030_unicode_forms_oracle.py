#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes every BMP code of GB18030 as Python's codecs convert it.

Usage: gb18030_unicode_forms_oracle.py CODEC

The text is the 23940 two-byte codes 0x8140-0xFEFE (lead byte major, trail
bytes 0x40-0x7E and 0x80-0xFE), then the 39420 four-byte codes
0x81308130-0x8431A439 in ascending order, decoded with Python's gb18030
codec and encoded with CODEC (for example utf-8 or utf-16-le) on stdout.
Used as an oracle by tests/unicode_modules_test.cpp.
"""

import itertools
import sys

LAST_FOUR_BYTE = (0x84, 0x31, 0xA4, 0x39)


def codes():
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail != 0x7F:
                yield bytes((lead, trail))
    for code in itertools.product(range(0x81, 0xFF), range(0x30, 0x3A),
                                  range(0x81, 0xFF), range(0x30, 0x3A)):
        yield bytes(code)
        if code == LAST_FOUR_BYTE:
            break


def main():
    text = b"".join(codes()).decode("gb18030")
    sys.stdout.buffer.write(text.encode(sys.argv[1]))


if __name__ == "__main__":
    main()
