#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the BMP part of GB18030 as Python's gb18030 codec decodes it.

Output on stdout, one 4-byte big-endian word per code: first the 23940
two-byte codes 0x8140-0xFEFE (lead byte major, trail bytes 0x40-0x7E and
0x80-0xFE), then the 39420 four-byte codes 0x81308130-0x8431A439 in
ascending order.  Each word is the code point the codec gives, or 0xFFFFFFFF
when the code does not decode to exactly one character.  Used as an oracle by
tests/gb18030_tables_test.cpp.
"""

import itertools
import sys

NONE = 0xFFFFFFFF
LAST_FOUR_BYTE = (0x84, 0x31, 0xA4, 0x39)


def code_point(data):
    try:
        text = data.decode("gb18030")
    except UnicodeDecodeError:
        return NONE
    return ord(text) if len(text) == 1 else NONE


def main():
    words = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail != 0x7F:
                words.append(code_point(bytes((lead, trail))))
    four_byte = itertools.product(range(0x81, 0xFF), range(0x30, 0x3A),
                                  range(0x81, 0xFF), range(0x30, 0x3A))
    for code in four_byte:
        words.append(code_point(bytes(code)))
        if code == LAST_FOUR_BYTE:
            break
    sys.stdout.buffer.write(b"".join(w.to_bytes(4, "big") for w in words))


if __name__ == "__main__":
    main()
