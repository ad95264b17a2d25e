#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates encodings/gbk_gb2312_tab.cpp: which two-byte GB18030 codes GBK and
GB2312 hold, and the codes where GB2312 gives another character.

GBK and GB2312 (in its EUC form) are subsets of GB18030's two-byte codes with
GB18030's values, but for two GB2312 codes.  So the encodings keep no table of
values of their own: a bit per two-byte code (in the order of gbk_unicode_tab)
says whether the code set holds the code, and a short list gives the GB2312
values that differ from GB18030's.

The sets come from Python's gbk and gb2312 codecs.  Before writing anything
the script checks them against facts that do not depend on the codecs: the
sizes and the empty rows of each area, sample rows, and that every value but
the two listed is GB18030's, so that the subsets describe the codecs exactly.
Encoding is checked too: each codec encodes exactly the values it decodes,
each to its own code.  Any mismatch stops the script with a message and a
non-zero exit status; nothing is patched.

The byte 0x80, which Windows code page 936 and the C library's GBK read as
U+20AC, is a rule of the GBK encoding, not a table entry: neither codec knows
it, and the script checks that.

Usage: tools/gen_gbk_gb2312_tab.py [OUTPUT]   (default: encodings/gbk_gb2312_tab.cpp
next to this script's parent directory)
"""

import os
import sys

LEADS = range(0x81, 0xFF)
TRAILS = [t for t in range(0x40, 0xFF) if t != 0x7F]
TWO_BYTE_COUNT = 23940
WORD_BITS = 64
WORDS = (TWO_BYTE_COUNT + WORD_BITS - 1) // WORD_BITS
WORDS_PER_LINE = 4

# The double-byte codes of Windows code page 936, which Python's gbk follows.
GBK_COUNT = 21791
# GB 2312: 682 symbols in rows 1-9, 3755 ideographs of level 1 in rows 16-55
# (the last row short by five) and 3008 of level 2 in rows 56-87.
GB2312_SYMBOLS = 682
GB2312_LEVEL_1 = 3755
GB2312_LEVEL_2 = 3008

# Rows that tell the codecs apart from other tables: ideographic space, the
# first and last ideographs of each level, the first GBK/3 code, and the two
# codes where GB2312 and GBK give different characters.
GBK_ROWS = {
    0x8140: 0x4E02, 0xA1A1: 0x3000, 0xA1A4: 0x00B7, 0xA1AA: 0x2014,
    0xA3A4: 0xFFE5, 0xB0A1: 0x554A, 0xD7F9: 0x5EA7, 0xF7FE: 0x9F44,
    0xFE4F: 0xFA29,
}
GB2312_ROWS = {
    0xA1A1: 0x3000, 0xA1A4: 0x30FB, 0xA1AA: 0x2015, 0xB0A1: 0x554A,
    0xD7F9: 0x5EA7, 0xD8A1: 0x4E8D, 0xF7FE: 0x9F44,
}
# The only codes where GB2312 departs from GB18030 (and GBK): the middle dot
# and the dash of the first row, which GBK and GB18030 moved to U+00B7 and
# U+2014.  (GBK holds U+2015 too, at 0xA844, outside GB2312.)
GB2312_DIFFERENCES = {0xA1A4: 0x30FB, 0xA1AA: 0x2015}
# Codes that GB18030 added to GBK's two-byte range and that GBK lacks.
GBK_LACKS = [0xA2E3, 0xA8BF, 0xA989, 0xA995, 0xFE50, 0xFE9F]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def stop_if_failed():
    if failures:
        for message in failures:
            print("gen_gbk_gb2312_tab: " + message, file=sys.stderr)
        print("gen_gbk_gb2312_tab: %d check(s) failed; nothing written" % len(failures),
              file=sys.stderr)
        sys.exit(1)


def decode_one(data, codec):
    """The single code point the codec gives for the bytes, or None."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def two_byte_codes():
    return [lead << 8 | trail for lead in LEADS for trail in TRAILS]


def read_table(codec):
    """Every two-byte code 0x8140-0xFEFE that the codec decodes, with its value."""
    table = {}
    for code in two_byte_codes():
        u = decode_one(code.to_bytes(2, "big"), codec)
        if u is not None:
            table[code] = u
    return table


def count_in(table, leads, trails):
    return sum(1 for code in table if code >> 8 in leads and code & 0xFF in trails)


def check_encoder(table, codec):
    """The codec encodes exactly the values it decodes, each to its code."""
    code_of = {u: code for code, u in table.items()}
    check(len(code_of) == len(table), "%s gives one value to two codes" % codec)
    for u in range(0x80, 0x10000):
        if 0xD800 <= u <= 0xDFFF:
            continue
        try:
            data = chr(u).encode(codec)
        except UnicodeEncodeError:
            check(u not in code_of, "%s decodes 0x%04X to U+%04X but cannot encode it"
                  % (codec, code_of.get(u, 0), u))
            continue
        code = int.from_bytes(data, "big")
        check(len(data) == 2 and code_of.get(u) == code,
              "%s encodes U+%04X to 0x%X, which does not decode to it" % (codec, u, code))


def check_single_bytes(codec):
    for b in range(0x80, 0x100):
        check(decode_one(bytes([b]), codec) is None, "%s decodes the single byte 0x%02X" % (codec, b))
    for u in range(0x80):
        check(chr(u).encode(codec) == bytes([u]), "%s does not keep ASCII U+%04X" % (codec, u))


def check_rows(table, rows, codec):
    for code, u in rows.items():
        got = table.get(code)
        check(got == u, "%s: 0x%04X maps to %s, not U+%04X"
              % (codec, code, "nothing" if got is None else "U+%04X" % got, u))


def check_gbk(gbk, gb18030):
    check(len(gbk) == GBK_COUNT, "gbk has %d two-byte codes, not %d" % (len(gbk), GBK_COUNT))
    check_rows(gbk, GBK_ROWS, "gbk")
    for code, u in gbk.items():
        check(gb18030.get(code) == u, "gbk maps 0x%04X to U+%04X, gb18030 to %s"
              % (code, u, "U+%04X" % gb18030[code] if code in gb18030 else "nothing"))
    for code in GBK_LACKS:
        check(code not in gbk, "gbk maps 0x%04X, which GB18030 added" % code)
    check(not any(0xE000 <= u <= 0xF8FF for u in gbk.values()), "gbk maps a code to private use")
    ideographs = sum(1 for u in gbk.values() if 0x4E00 <= u <= 0x9FA5)
    check(ideographs == 20902, "gbk holds %d of the 20902 ideographs U+4E00-U+9FA5" % ideographs)

    high = range(0xA1, 0xFF)
    low = [t for t in TRAILS if t <= 0xA0]
    areas = [
        # (name, leads, trails, codes it holds)
        ("GBK/2", range(0xB0, 0xF8), high, 6763),
        ("GBK/3", range(0x81, 0xA1), TRAILS, 32 * 190),
        ("GBK/4", range(0xAA, 0xFF), low, 85 * 96 - 80),  # all but FE50-FEA0
        ("user-defined AAA1-AFFE", range(0xAA, 0xB0), high, 0),
        ("user-defined F8A1-FEFE", range(0xF8, 0xFF), high, 0),
        ("user-defined A140-A7A0", range(0xA1, 0xA8), low, 0),
    ]
    for name, leads, trails, size in areas:
        got = count_in(gbk, leads, trails)
        check(got == size, "gbk holds %d codes of %s, not %d" % (got, name, size))


def check_gb2312(gb2312, gbk):
    size = GB2312_SYMBOLS + GB2312_LEVEL_1 + GB2312_LEVEL_2
    check(len(gb2312) == size, "gb2312 has %d codes, not %d" % (len(gb2312), size))
    check_rows(gb2312, GB2312_ROWS, "gb2312")
    euc = range(0xA1, 0xFF)
    for code in gb2312:
        check(code >> 8 in euc and code & 0xFF in euc, "gb2312 maps 0x%04X, outside the EUC rows" % code)
    parts = [
        ("symbols, rows 1-9", range(0xA1, 0xAA), GB2312_SYMBOLS),
        ("rows 10-15", range(0xAA, 0xB0), 0),
        ("level 1, rows 16-55", range(0xB0, 0xD8), GB2312_LEVEL_1),
        ("level 2, rows 56-87", range(0xD8, 0xF8), GB2312_LEVEL_2),
        ("rows 88-94", range(0xF8, 0xFF), 0),
    ]
    for name, leads, count in parts:
        got = count_in(gb2312, leads, euc)
        check(got == count, "gb2312 holds %d codes of %s, not %d" % (got, name, count))
    for code, u in gb2312.items():
        if code in GB2312_DIFFERENCES:
            check(u == GB2312_DIFFERENCES[code], "gb2312 maps 0x%04X to U+%04X" % (code, u))
        else:
            check(gbk.get(code) == u, "gb2312 maps 0x%04X to U+%04X, gbk to %s"
                  % (code, u, "U+%04X" % gbk[code] if code in gbk else "nothing"))


def bitmap(table):
    words = [0] * WORDS
    for index, code in enumerate(two_byte_codes()):
        if code in table:
            words[index // WORD_BITS] |= 1 << (index % WORD_BITS)
    return words


def format_words(name, length, words):
    lines = ["extern \"C\" const uint64_t %s[%s] = {" % (name, length)]
    for i in range(0, len(words), WORDS_PER_LINE):
        lines.append("".join("0x%016X," % w for w in words[i:i + WORDS_PER_LINE]))
    lines.append("};")
    return lines


def write_file(gbk, gb2312, path):
    differences = sorted(GB2312_DIFFERENCES.items())
    lines = [
        "// Generated by tools/gen_gbk_gb2312_tab.py from Python's gbk and gb2312",
        "// codecs; do not edit.  Bit i of a set (word i / 64, bit i % 64) is the",
        "// two-byte code of gbk_unicode_tab[i].",
        "#include \"encodings/gbk_gb2312_tables.h\"",
        "",
        "// %d codes." % len(gbk),
    ]
    lines += format_words("gbk_two_byte_set", "GB18030_TWO_BYTE_SET_WORDS", bitmap(gbk))
    lines += ["", "// %d codes." % len(gb2312)]
    lines += format_words("gb2312_two_byte_set", "GB18030_TWO_BYTE_SET_WORDS", bitmap(gb2312))
    lines += ["",
              "extern \"C\" const mapping_record gb2312_differences[GB2312_DIFFERENCES_LEN] = {",
              "".join("{0x%04X,0x%04X}," % record for record in differences),
              "};"]
    text = "\n".join(lines) + "\n"
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    os.replace(temporary, path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "encodings", "gbk_gb2312_tab.cpp")
    check(WORDS == 375, "the sets take %d words" % WORDS)
    gb18030 = read_table("gb18030")
    check(len(gb18030) == TWO_BYTE_COUNT, "gb18030 maps %d two-byte codes" % len(gb18030))
    gbk = read_table("gbk")
    gb2312 = read_table("gb2312")
    for codec in ("gbk", "gb2312"):
        check_single_bytes(codec)
    check_gbk(gbk, gb18030)
    check_gb2312(gb2312, gbk)
    stop_if_failed()
    check_encoder(gbk, "gbk")
    check_encoder(gb2312, "gb2312")
    stop_if_failed()
    write_file(gbk, gb2312, path)
    print("gen_gbk_gb2312_tab: wrote %d GBK and %d GB2312 codes to %s" % (len(gbk), len(gb2312), path))


if __name__ == "__main__":
    main()
