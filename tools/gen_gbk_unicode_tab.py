#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates encodings/gbk_unicode_tab.cpp, the two-byte GB18030 table.

The values come from Python's own gb18030 codec, which follows the 2000
edition of the standard.  Before writing anything the script checks the
codec's mapping against facts of that edition that do not depend on the codec:
sample rows that tell it from later editions, the counts of ideographs and
private-use values, the three linear user-defined areas, and the four-byte
rule that the rest of the BMP must follow.  Any mismatch stops the script
with a message and a non-zero exit status; nothing is patched.

Usage: tools/gen_gbk_unicode_tab.py [OUTPUT]   (default: encodings/gbk_unicode_tab.cpp
next to this script's parent directory)
"""

import os
import sys

LEADS = range(0x81, 0xFF)
TRAILS = [t for t in range(0x40, 0xFF) if t != 0x7F]
TWO_BYTE_COUNT = 23940
FOUR_BYTE_COUNT = 39420
RECORDS_PER_LINE = 8

# Rows that pin the edition down: 0xA8BC and 0x8135F437 swap in the 2005
# edition, the private-use values of 0xA6D9 and 0xFE51 change in later ones.
TWO_BYTE_ROWS = {
    0x8140: 0x4E02, 0xA1A1: 0x3000, 0xA1A4: 0x00B7, 0xA1AA: 0x2014,
    0xA1E8: 0x00A4, 0xA2E3: 0x20AC, 0xA3A0: 0xE5E5, 0xA6D9: 0xE78D,
    0xA8BC: 0xE7C7, 0xA8BF: 0x01F9, 0xB0A1: 0x554A, 0xFE50: 0x2E81,
    0xFE51: 0xE816, 0xFEFE: 0xE4C5,
}
FOUR_BYTE_ROWS = {
    0x81308130: 0x0080, 0x81308436: 0x00A5, 0x8135F437: 0x1E3F,
    0x82358F33: 0x9FA6, 0x8336C739: 0xE76C, 0x8336D030: 0xE865,
    0x84308130: 0xF8FF, 0x8431A437: 0xFFFD, 0x8431A439: 0xFFFF,
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def stop_if_failed():
    if failures:
        for message in failures:
            print("gen_gbk_unicode_tab: " + message, file=sys.stderr)
        print("gen_gbk_unicode_tab: %d check(s) failed; nothing written" % len(failures),
              file=sys.stderr)
        sys.exit(1)


def decode_one(code, length):
    """The single code point the codec gives for a code, or None."""
    try:
        text = code.to_bytes(length, "big").decode("gb18030")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def four_byte_code(k):
    """The four-byte code with linear index k."""
    b4 = 0x30 + k % 10
    k //= 10
    b3 = 0x81 + k % 126
    k //= 126
    b2 = 0x30 + k % 10
    b1 = 0x81 + k // 10
    return b1 << 24 | b2 << 16 | b3 << 8 | b4


def read_two_byte_table():
    table = []
    for lead in LEADS:
        for trail in TRAILS:
            code = lead << 8 | trail
            u = decode_one(code, 2)
            if u is None:
                failures.append("0x%04X does not decode to one character" % code)
                continue
            table.append((code, u))
    stop_if_failed()
    return table


def check_two_byte_table(table):
    check(len(table) == TWO_BYTE_COUNT, "%d two-byte records, not %d" % (len(table), TWO_BYTE_COUNT))
    mapping = dict(table)
    values = [u for _, u in table]

    for code, u in TWO_BYTE_ROWS.items():
        got = mapping.get(code)
        check(got == u, "0x%04X maps to %s, not U+%04X"
              % (code, "nothing" if got is None else "U+%04X" % got, u))

    check(len(set(values)) == len(values), "a code point is the value of two two-byte codes")
    for code, u in table:
        check(0x80 <= u <= 0xFFFF and not 0xD800 <= u <= 0xDFFF,
              "0x%04X maps to U+%04X, outside U+0080-U+FFFF or a surrogate" % (code, u))

    def count(lo, hi):
        return sum(1 for u in values if lo <= u <= hi)

    check(count(0x4E00, 0x9FA5) == 20902, "%d ideographs U+4E00-U+9FA5, not 20902"
          % count(0x4E00, 0x9FA5))
    check(count(0x3400, 0x4DBF) == 52, "%d values in U+3400-U+4DBF, not 52" % count(0x3400, 0x4DBF))
    check(count(0xF900, 0xFAFF) == 21, "%d values in U+F900-U+FAFF, not 21" % count(0xF900, 0xFAFF))
    check(count(0xE000, 0xF8FF) == 2068, "%d private-use values, not 2068" % count(0xE000, 0xF8FF))

    # The user-defined areas, each mapped linearly in key order.
    areas = [
        (range(0xAA, 0xB0), [t for t in TRAILS if t >= 0xA1], 0xE000, 564),
        (range(0xF8, 0xFF), [t for t in TRAILS if t >= 0xA1], 0xE234, 658),
        (range(0xA1, 0xA8), [t for t in TRAILS if t <= 0xA0], 0xE4C6, 672),
    ]
    for leads, trails, first, size in areas:
        codes = [lead << 8 | trail for lead in leads for trail in trails]
        check(len(codes) == size, "user-defined area at U+%04X has %d codes, not %d"
              % (first, len(codes), size))
        for i, code in enumerate(codes):
            check(mapping.get(code) == first + i, "user-defined 0x%04X maps to U+%04X, not U+%04X"
                  % (code, mapping.get(code, 0), first + i))


def check_four_byte_rule(table):
    """The rest of the BMP, in order, must fill the four-byte range exactly."""
    taken = {u for _, u in table}
    rest = [u for u in range(0x80, 0x10000)
            if not 0xD800 <= u <= 0xDFFF and u not in taken]
    check(len(rest) == FOUR_BYTE_COUNT, "the four-byte rule yields %d values, not %d"
          % (len(rest), FOUR_BYTE_COUNT))
    if len(rest) != FOUR_BYTE_COUNT:
        return
    check(four_byte_code(FOUR_BYTE_COUNT - 1) == 0x8431A439, "linear index arithmetic is wrong")
    by_rule = {four_byte_code(k): u for k, u in enumerate(rest)}
    for code, u in FOUR_BYTE_ROWS.items():
        check(by_rule.get(code) == u, "by the four-byte rule 0x%08X is U+%04X, not U+%04X"
              % (code, by_rule.get(code, 0), u))

    runs = 1 + sum(1 for a, b in zip(rest, rest[1:]) if b != a + 1)
    check(runs == 206, "the four-byte table has %d runs, not 206" % runs)
    start = rest.index(0x9FA6)
    length = 1
    while start + length < len(rest) and rest[start + length] == 0x9FA6 + length:
        length += 1
    check(length == 14426, "the run from U+9FA6 is %d long, not 14426" % length)
    private = sum(1 for u in rest if 0xE000 <= u <= 0xF8FF)
    check(private == 4332, "%d private-use values fall to four-byte codes, not 4332" % private)

    # The codec's own four-byte decoding must agree with the rule.
    for code, u in by_rule.items():
        got = decode_one(code, 4)
        if got != u:
            failures.append("the codec decodes 0x%08X to %s, the rule gives U+%04X"
                            % (code, "nothing" if got is None else "U+%04X" % got, u))
            break


def write_table(table, path):
    lines = [
        "// Generated by tools/gen_gbk_unicode_tab.py from Python's gb18030 codec",
        "// (2000 edition); do not edit.  Every two-byte GB18030 code 0x8140-0xFEFE,",
        "// ascending, with its Unicode code point.",
        "#include \"encodings/gb18030_tables.h\"",
        "#include \"generic_iconv/generic_iconv.h\"",
        "",
        "extern \"C\" ICV_EXPORT const mapping_record gbk_unicode_tab[GBK_UNICODE_TAB_LEN] = {",
    ]
    for i in range(0, len(table), RECORDS_PER_LINE):
        chunk = table[i:i + RECORDS_PER_LINE]
        lines.append("".join("{0x%04X,0x%04X}," % record for record in chunk))
    lines.append("};")
    text = "\n".join(lines) + "\n"
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    os.replace(temporary, path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "encodings", "gbk_unicode_tab.cpp")
    table = read_two_byte_table()
    check_two_byte_table(table)
    check_four_byte_rule(table)
    stop_if_failed()
    write_table(table, path)
    print("gen_gbk_unicode_tab: wrote %d records to %s" % (len(table), path))


if __name__ == "__main__":
    main()
