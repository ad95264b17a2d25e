#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes Python's gbk or gb2312 codec as a table, both ways.

Usage: gbk_gb2312_oracle.py CODEC   (gbk or gb2312)

Output on stdout, one 4-byte big-endian word per entry: first the 128 single
bytes 0x80-0xFF, then the 23940 two-byte codes 0x8140-0xFEFE (lead byte
major, trail bytes 0x40-0x7E and 0x80-0xFE), each decoded to the code point
the codec gives, or 0xFFFFFFFF when the code does not decode to exactly one
character; then the code points U+0080-U+FFFF but the surrogates, each
encoded to its code (its bytes big-endian), or 0xFFFFFFFF when the codec
cannot encode it.  Used as an oracle by tests/chinese_code_sets_test.cpp.
"""

import sys

NONE = 0xFFFFFFFF


def decoded(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return NONE
    return ord(text) if len(text) == 1 else NONE


def encoded(u, codec):
    try:
        return int.from_bytes(chr(u).encode(codec), "big")
    except UnicodeEncodeError:
        return NONE


def main():
    codec = sys.argv[1]
    words = [decoded(bytes((b,)), codec) for b in range(0x80, 0x100)]
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail != 0x7F:
                words.append(decoded(bytes((lead, trail)), codec))
    for u in range(0x80, 0x10000):
        if not 0xD800 <= u <= 0xDFFF:
            words.append(encoded(u, codec))
    sys.stdout.buffer.write(b"".join(w.to_bytes(4, "big") for w in words))


if __name__ == "__main__":
    main()
