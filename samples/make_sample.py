#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Encodes sample.utf8.txt as GB18030 into sample.gb18030.txt.

The text sticks to characters whose GB18030 form is the same in every edition
of the standard (no vertical punctuation, no characters that moved between
editions) and includes a few four-byte codes.
"""
import pathlib

here = pathlib.Path(__file__).resolve().parent
text = (here / "sample.utf8.txt").read_text(encoding="utf-8")
data = text.encode("gb18030")

four_byte = sorted({c for c in text if len(c.encode("gb18030")) == 4})
assert four_byte, "the sample should contain four-byte characters"
assert all(ord(c) <= 0xFFFF for c in text), "BMP characters only"
(here / "sample.gb18030.txt").write_bytes(data)
print(f"{len(data)} bytes, four-byte characters: {' '.join(four_byte)}")
