# SPDX-License-Identifier: MIT
"""The codecs against Python's own where the editions agree, and against the
C library's iconv where they do not."""

import itertools

import pytest

import icv
from icv import _codecs

SCALARS = [chr(c) for c in itertools.chain(range(0xD800), range(0xE000, 0x110000))]
BMP = [c for c in SCALARS if ord(c) <= 0xFFFF]


def two_byte_codes():
    return [bytes([a, b]) for a in range(0x81, 0xFF)
            for b in itertools.chain(range(0x40, 0x7F), range(0x80, 0xFF))]


def four_byte_codes(first, last):
    """The four-byte codes from first to last, as linear indexes."""
    def code(i):
        i, d = divmod(i, 10)
        i, c = divmod(i, 126)
        a, b = divmod(i, 10)
        return bytes([0x81 + a, 0x30 + b, 0x81 + c, 0x30 + d])

    def index(b):
        return (((b[0] - 0x81) * 10 + b[1] - 0x30) * 126 + b[2] - 0x81) * 10 + b[3] - 0x30

    return [code(i) for i in range(index(first), index(last) + 1)]


def differences(items, ours, theirs):
    """The items whose conversions differ, found block by block."""
    found = []
    for start in range(0, len(items), 512):
        block = items[start:start + 512]
        joined = block[0][:0].join(block)
        if ours(joined) != theirs(joined):
            found += [x for x in block if ours(x) != theirs(x)]
    return found


def safe(codec):
    def convert(x):
        try:
            return codec(x)
        except (UnicodeError, ValueError):
            return None
    return convert


def test_2000_edition_is_pythons_on_the_basic_multilingual_plane():
    text = "".join(BMP)
    assert text.encode("icv-gb18030") == text.encode("gb18030")
    codes = b"".join(two_byte_codes() + four_byte_codes(b"\x81\x30\x81\x30", b"\x84\x31\xa4\x39"))
    assert codes.decode("icv-gb18030") == codes.decode("gb18030")


def test_2022_edition_is_python_but_for_the_moved_codes_and_those_are_the_c_librarys(
        glibc_gb18030):
    decode, encode = glibc_gb18030
    chars = differences(SCALARS, safe(lambda s: s.encode("gb18030-2022")),
                        safe(lambda s: s.encode("gb18030")))
    codes = differences(two_byte_codes() + four_byte_codes(b"\x81\x30\x81\x30", b"\x84\x31\xa4\x39")
                        + four_byte_codes(b"\x90\x30\x81\x30", b"\xe3\x32\x9a\x35"),
                        safe(lambda b: b.decode("gb18030-2022")), safe(lambda b: b.decode("gb18030")))
    # 19 characters moved from 2000 to 2022 (one in 2005), and the 19
    # private-use values their codes held.
    assert len(chars) == 38 and len(codes) == 38
    for c in chars:
        ours = c.encode("gb18030-2022")
        glibc = safe(encode.convert)(c.encode())
        # The C library has no code for the private-use values given up.
        assert glibc == ours or (glibc is None and len(ours) == 4 and 0xE000 <= ord(c) <= 0xF8FF), c
    for b in codes:
        ours = b.decode("gb18030-2022")
        glibc = safe(decode.convert)(b)
        assert glibc == ours.encode() or (glibc is None and len(b) == 4), b.hex()
    # Beyond the plane, which the 2000 edition lacks, the C library's codes,
    # but for six Extension B characters it puts on two-byte private-use codes.
    apart = differences(SCALARS[len(BMP):], lambda s: s.encode("gb18030-2022"),
                        lambda s: encode.convert(s.encode()))
    assert len(apart) == 6 and all(len(encode.convert(c.encode())) == 2 for c in apart)


def test_real_text_both_editions(bmp_text, real_text, glibc_gb18030):
    gb = bmp_text.encode("gb18030")
    assert gb.decode("icv-gb18030") == bmp_text == gb.decode("gb18030-2022")
    assert bmp_text.encode("icv-gb18030") == gb == bmp_text.encode("gb18030-2022")
    decode, encode = glibc_gb18030
    assert real_text.encode("gb18030-2022") == encode.convert(real_text.encode())
    assert decode.convert(real_text.encode("gb18030-2022")).decode() == real_text


@pytest.mark.parametrize("pivot", _codecs.PIVOTS, ids=lambda p: p.name)
def test_every_unicode_form_carries_the_same_text(pivot, real_text):
    """Through each Unicode form of the library, read and written by Python's
    codec of that form: the same text and bytes as through UTF-8."""
    cs = _codecs.CodeSet("GB18030-2022", pivot, pivot)
    text = real_text + "".join(SCALARS[::97])
    data = text.encode("gb18030-2022")
    assert cs.decode(data) == (text, len(data))
    assert cs.encode(text) == (data, len(text))
    with pytest.raises(UnicodeEncodeError) as e:
        _codecs.CodeSet("GB18030", pivot, pivot).encode("ab\U0001F600")
    assert (e.value.start, e.value.end) == (2, 3)


UNICODE_FORMS = [("utf-8", "icv-utf-8"), ("utf-16-le", "icv-utf-16le"),
                 ("utf-16-be", "icv-utf-16be"), ("utf-32-le", "icv-utf-32le"),
                 ("utf-32-be", "icv-utf-32be")]


@pytest.mark.parametrize("python, ours", UNICODE_FORMS)
def test_unicode_forms_are_pythons(python, ours, real_text):
    if ours not in icv.codec_names():
        pytest.skip("the module directory has no conversion between %s and another Unicode form"
                    % ours[4:].upper())
    text = real_text + "".join(SCALARS[::31])
    assert text.encode(ours) == text.encode(python)
    assert text.encode(python).decode(ours) == text
