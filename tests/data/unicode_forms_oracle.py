#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Python's codecs as an oracle for the Unicode forms.

    unicode_forms_oracle.py encode CODEC
        Writes every scalar value, U+0000 to U+10FFFF without the surrogates,
        in ascending order, encoded with CODEC, on stdout.

    unicode_forms_oracle.py decode CODEC FILE
        FILE holds samples, each a 4-byte big-endian length and that many
        bytes.  For each sample, writes on stdout how CODEC decodes it: a
        4-byte big-endian count, then that many 4-byte big-endian words, one
        per read unit in order: a code point for a character, 0x80000000 | n
        for n bytes of illegal input, 0x40000000 | n for n bytes cut by the
        end of the input.  A byte-order mark consumed by the codec gives no
        word.

Used by tests/unicode_python_oracle_test.cpp.
"""

import codecs
import struct
import sys

ILLEGAL = 0x80000000
CUT = 0x40000000
CUT_REASONS = ("unexpected end of data", "truncated data")


def scalar_values():
    return "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)


def read_units(codec, data):
    errors = []

    def note(error):
        cut = error.end == len(data) and error.reason in CUT_REASONS
        errors.append((CUT if cut else ILLEGAL) | (error.end - error.start))
        # A lone surrogate stands for the error in the text: no strict
        # decoder yields one for well-formed input.
        return ("\udc00", error.end)

    codecs.register_error("unicode_forms_oracle", note)
    text = data.decode(codec, "unicode_forms_oracle")
    pending = iter(errors)
    return [next(pending) if c == "\udc00" else ord(c) for c in text]


def decode_samples(codec, path):
    with open(path, "rb") as f:
        blob = f.read()
    out = []
    pos = 0
    while pos < len(blob):
        (length,) = struct.unpack_from(">I", blob, pos)
        pos += 4
        words = read_units(codec, blob[pos:pos + length])
        pos += length
        out.append(struct.pack(">I%dI" % len(words), len(words), *words))
    sys.stdout.buffer.write(b"".join(out))


def main():
    if sys.argv[1] == "encode":
        sys.stdout.buffer.write(scalar_values().encode(sys.argv[2]))
    else:
        decode_samples(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
