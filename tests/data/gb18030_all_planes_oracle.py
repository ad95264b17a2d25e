#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes GB18030 over all of Unicode as Python's gb18030 codec maps it.

Output on stdout, 4-byte big-endian words, in two parts:
  1. decoding: one word per code, the code point the codec gives, for the
     23940 two-byte codes 0x8140-0xFEFE (lead byte major, trail bytes
     0x40-0x7E and 0x80-0xFE), then the four-byte codes 0x81308130-0x8431A439
     and 0x90308130-0xE3329A35 in ascending order;
  2. encoding: one word per code point U+0080-U+10FFFF outside the
     surrogates, the code the codec gives, its bytes packed big-endian.
A word is 0xFFFFFFFF where the codec has no single value.  Used as an oracle
by tests/gb18030_2022_tables_test.cpp.
"""

import array
import itertools
import sys

NONE = 0xFFFFFFFF


def four_byte_codes(first, last):
    codes = itertools.product(range(first[0], last[0] + 1), range(0x30, 0x3A),
                              range(0x81, 0xFF), range(0x30, 0x3A))
    return [c for c in codes if first <= c <= last]


def decode_all(codes):
    """The codec's value of each code; one call when every code decodes."""
    try:
        text = bytes(itertools.chain.from_iterable(codes)).decode("gb18030")
        if len(text) == len(codes):
            return [ord(ch) for ch in text]
    except UnicodeDecodeError:
        pass
    values = []
    for c in codes:
        try:
            text = bytes(c).decode("gb18030")
        except UnicodeDecodeError:
            text = ""
        values.append(ord(text) if len(text) == 1 else NONE)
    return values


def packed(data):
    value = 0
    for b in data:
        value = value << 8 | b
    return value


def encode_one(u):
    try:
        return packed(chr(u).encode("gb18030"))
    except UnicodeEncodeError:
        return NONE


def encode_all(code_points, four_bytes_each=False):
    """The codec's code of each code point, split by the byte forms; one call
    when every code point encodes."""
    try:
        data = "".join(map(chr, code_points)).encode("gb18030")
    except UnicodeEncodeError:
        return [encode_one(u) for u in code_points]
    if four_bytes_each and len(data) == 4 * len(code_points):
        words = array.array("I", data)
        if sys.byteorder == "little":
            words.byteswap()
        return list(words)
    codes, i = [], 0
    while i < len(data):
        size = 1 if data[i] < 0x80 else 4 if 0x30 <= data[i + 1] <= 0x39 else 2
        codes.append(packed(data[i:i + size]))
        i += size
    return codes if len(codes) == len(code_points) else [encode_one(u) for u in code_points]


def main():
    assert array.array("I").itemsize == 4
    two_byte = [(lead, trail) for lead in range(0x81, 0xFF)
                for trail in range(0x40, 0xFF) if trail != 0x7F]
    words = decode_all(two_byte)
    words += decode_all(four_byte_codes((0x81, 0x30, 0x81, 0x30), (0x84, 0x31, 0xA4, 0x39)))
    words += decode_all(four_byte_codes((0x90, 0x30, 0x81, 0x30), (0xE3, 0x32, 0x9A, 0x35)))
    words += encode_all([u for u in range(0x80, 0x10000) if not 0xD800 <= u <= 0xDFFF])
    words += encode_all(range(0x10000, 0x110000), four_bytes_each=True)
    out = array.array("I", words)
    if sys.byteorder == "little":
        out.byteswap()
    sys.stdout.buffer.write(out.tobytes())


if __name__ == "__main__":
    main()
