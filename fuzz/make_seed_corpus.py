#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the cases worth starting from: each form of character, the
illegal shapes, NUL, escapes whole, split, broken and lower-case, with the
behaviour words that give them meaning.  Run it again after changing the
input layout of a target; the files are committed.
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Behaviour bits.
SKIP_NUL, REPLACE, DISCARD, HEX = 0x1, 0x2, 0x100, 0x200
RESTORE_IL, NI_DISCARD, NI_HEX, RESTORE_NI, TRANSLIT = 0x400, 0x800, 0x1000, 0x2000, 0x4000

GB_TEXTS = [
    b"A",
    b"AB",
    b"\x41\xb0\xa1",                      # A and a two-byte character
    b"\x81\x40\xfe\xfe\xa1\xa1\xa2\xe3",  # first and last two-byte codes
    b"\x81\x30\x81\x30\x84\x31\xa4\x39",  # first and last mapped four-byte codes
    b"\x90\x30\x81\x30",                  # well-formed, unmapped
    b"\xfe\x39\xfe\x39",
    b"\x41\x80\x42",
    b"\x81\x20",
    b"\x81\x30\x20",
    b"\x81\x30\x81\x3a",
    b"\x81\x7f\x81\xff",
    b"\x41\x00\x42",
    b"A\x81",                             # incomplete at the end
    b"A\x81\x30\x81",
    "中文 GB18030 测试".encode("gb18030"),
    b"IL--41",
    b"AIL--41B",
    b"IL--4a il--4a",
    b"NI--FF IL--FF",
    b"IL-",
    b"IIL--41",
    b"IL--G1",
    b"IL--4",
    b"NI--8\xb0\xa1",
]

GB_FLAGS = [0, REPLACE, DISCARD, HEX, DISCARD | REPLACE, RESTORE_IL, RESTORE_NI,
            RESTORE_IL | RESTORE_NI, RESTORE_IL | HEX, NI_HEX | TRANSLIT]


def ucs4(*cps):
    return b"".join(struct.pack(">I", c) for c in cps)


def ucs4_text(s):
    return ucs4(*map(ord, s))


UCS_TEXTS = [
    ucs4_text("A"),
    ucs4_text("AB"),
    ucs4(0x41, 0x554A, 0x3000, 0x20AC),
    ucs4(0x80, 0xFFFF, 0xE5E5, 0x1E3F),
    ucs4(0x10000, 0x41, 0x10FFFF),        # beyond the GB18030 mapping: non-identical
    ucs4(0xFEFF, 0x41, 0xFEFF),
    ucs4(0xFFFE, 0xD800, 0xDFFF),
    ucs4(0x80000000, 0x7FFFFFFF),
    ucs4(0x41, 0) + b"\x00\x00",           # incomplete at the end
    ucs4(0x41, 0, 0x42),
    ucs4_text("IL--41"),
    ucs4_text("AIL--41B"),
    ucs4_text("NI--ff IL--FF"),
    ucs4_text("IL-"),
    ucs4_text("IIL--41"),
    ucs4_text("IL--G1"),
    ucs4_text("NI--8") + ucs4(0x10000),
]

UCS_FLAGS = [0, REPLACE, DISCARD, HEX, NI_DISCARD, NI_HEX, TRANSLIT, RESTORE_IL,
             RESTORE_NI, RESTORE_IL | RESTORE_NI | NI_HEX]


def dense(*wcs):
    return b"".join(struct.pack("<i", w) for w in wcs)


DENSE_TEXTS = [
    dense(0x41, 256, 318, 319, 24195),
    dense(24196, 1611795, 213196),      # 213196: well-formed, unmapped
    dense(0, 127, 128, 255, -1, 1611796),
    dense(0x41) + b"\x00\x00",
]


UTF8_TEXTS = [
    b"A",
    "中文 UTF-8 测试 é €".encode(),
    "😀 beyond the BMP".encode(),           # no GB18030 code here
    b"\x80\xc0\x80\xed\xa0\x80\xf5\xff",   # stray, overlong, surrogate, out of range
    b"A\xe4\xb8",                         # incomplete at the end
    b"IL--41 NI--FF \xe4\xb8\xad",
    b"\x00A\x00",
]

GBK_TEXTS = [
    b"A",
    b"\x41\xb0\xa1\x80",                  # A, a two-byte character, the euro sign
    b"\x81\x40\xfe\x4f\xa1\xa4\xa1\xaa",  # first GBK/3 code, last ideograph, middle dot, dash
    b"\xa2\xe3\xaa\xa1\xfe\x50",          # codes GB18030 has and GBK lacks
    b"\x81\x30\x81\x30",                  # a GB18030 four-byte code: no GBK character
    b"\x81\x7f\x81\xff\xff",
    b"A\x81",                             # incomplete at the end
    "中文 GBK 测试 €".encode("gbk", "replace").replace(b"?", b"\x80"),
    b"IL--80 NI--C3NI--B6",
    b"IIL--41IL--G1",
    b"\x41\x00\x42",
]

UTF8_GBK_TEXTS = UTF8_TEXTS + [
    "€ö・―—·".encode(),                   # the euro sign, ones GBK lacks, GB2312's and GBK's dots and dashes
    "\ue000\ufe10\U00020000".encode(),     # private use, a vertical form, beyond the BMP
    b"NI--C3NI--B6 IL--80",
]

GBK_FLAGS = [0, REPLACE, DISCARD, HEX, HEX | NI_HEX, NI_DISCARD, NI_HEX, RESTORE_IL,
             RESTORE_NI | RESTORE_IL, RESTORE_IL | HEX]

# The pairs of the pair_loops target, in its order: GB18030 -> UTF-8, then
# UTF-8 -> GB18030, then GB18030 -> UTF-16, -16BE, -16LE, -32, -32BE, -32LE, UCS-4BE,
# then UTF-8 -> GB18030-2022, then UTF-16, -16BE, -16LE, -32, -32BE, -32LE and
# UCS-4BE each -> GB18030 and -> GB18030-2022.
PAIR_COUNT = 26
UTF8_TO_GB = 1
# The source of each pair from Unicode, as Python's codec of its text.
UNICODE_SOURCES = {1: "utf-8", 9: "utf-8"}
for k, codec in enumerate(["utf-16", "utf-16-be", "utf-16-le", "utf-32", "utf-32-be", "utf-32-le",
                           "utf-32-be"]):
    UNICODE_SOURCES[10 + 2 * k] = UNICODE_SOURCES[11 + 2 * k] = codec


def unicode_texts(codec):
    """UTF8_TEXTS in the source form: the well-formed ones re-encoded, the
    ill-formed ones as they are (bytes the source's reader refuses too)."""
    if codec == "utf-8":
        return UTF8_TEXTS
    out = []
    for t in UTF8_TEXTS:
        try:
            out.append(t.decode("utf-8").encode(codec))
        except UnicodeDecodeError:
            out.append(t)
    return out
# Its flag word: one bit per behaviour bit, in this order.
PAIR_FLAG_ORDER = [SKIP_NUL, REPLACE, DISCARD, HEX, RESTORE_IL, NI_DISCARD, NI_HEX, RESTORE_NI, TRANSLIT]


def pair_input(pair, level, flags, one_shot, seed, text):
    word = sum(1 << i for i, bit in enumerate(PAIR_FLAG_ORDER) if flags & bit)
    return struct.pack("<BBHBH", pair, level, word, one_shot, seed) + text


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    digest = hashlib.sha1(data).hexdigest()[:12]
    with open(os.path.join(d, f"{name}-{digest}"), "wb") as f:
        f.write(data)


def iconv_input(flags, seed, text):
    return struct.pack("<HH", flags, seed) + text


def sample_text():
    """The start of the committed GB18030 sample: long runs of real text."""
    path = os.path.join(HERE, "..", "samples", "sample.gb18030.txt")
    with open(path, "rb") as f:
        return f.read(1500)


def main():
    sample = sample_text()
    for flags in (0, REPLACE, RESTORE_IL | HEX):
        write("gb18030_iconv", "sample", iconv_input(flags, flags, sample))
    write("gb18030_iconvstr", "sample", struct.pack("<IB", 0, 255) + sample)
    for i, text in enumerate(GB_TEXTS):
        for j, flags in enumerate(GB_FLAGS):
            if (i + j) % 3 == 0 or flags == 0:
                write("gb18030_iconv", f"seed{i:02d}", iconv_input(flags, 7 * i + j, text))
    for i, text in enumerate(UCS_TEXTS):
        for j, flags in enumerate(UCS_FLAGS):
            if (i + j) % 3 == 0 or flags == 0:
                write("ucs4be_iconv", f"seed{i:02d}", iconv_input(flags, 5 * i + j, text))
    for i, text in enumerate(GB_TEXTS[:16]):
        for flags, room in ((0, 255), (REPLACE, 255), (SKIP_NUL, 255), (0xFFFF, 255),
                            (SKIP_NUL | REPLACE, 3), (0, 8)):
            if (i + flags + room) % 2 == 0 or flags == 0:
                write("gb18030_iconvstr", f"seed{i:02d}", struct.pack("<IB", flags, room) + text)
    for i, text in enumerate(DENSE_TEXTS):
        for flags in (0, REPLACE, HEX):
            write("dense_wchar", f"from{i}", b"\x00" + iconv_input(flags, i, text))
    for i, text in enumerate(UCS_TEXTS[:6]):
        for flags in (0, NI_HEX, RESTORE_IL):
            write("dense_wchar", f"to{i}", b"\x01" + iconv_input(flags, i, text))
    for i, text in enumerate(GBK_TEXTS):
        for j, flags in enumerate(GBK_FLAGS):
            if (i + j) % 3 == 0 or flags == 0:
                write("gbk_utf8_iconv", f"seed{i:02d}", iconv_input(flags, 3 * i + j, text))
    for i, text in enumerate(UTF8_GBK_TEXTS):
        for j, flags in enumerate(GBK_FLAGS):
            if (i + j) % 3 == 0 or flags == 0:
                write("utf8_gbk_iconv", f"seed{i:02d}", iconv_input(flags, 3 * i + j, text))
    for pair in range(PAIR_COUNT):
        codec = UNICODE_SOURCES.get(pair)
        texts = unicode_texts(codec) if codec else GB_TEXTS
        for i, text in enumerate(texts):
            flags = GB_FLAGS[(i + pair) % len(GB_FLAGS)]
            write("pair_loops", f"pair{pair}-{i:02d}", pair_input(pair, i, flags, i % 5 == 4, 11 * i + pair, text))
        for level in range(4):
            write("pair_loops", f"pair{pair}-sample", pair_input(pair, level, 0, 0, level, sample if not codec
                                                                 else sample.decode("gb18030", "replace").encode(codec)))


if __name__ == "__main__":
    main()
