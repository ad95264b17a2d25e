# SPDX-License-Identifier: MIT
"""Errors: where they are, and what each handler makes of them."""

import codecs
import random

import pytest

# The library's illegal sequences: a lead byte with what it takes in.
DECODE_ERRORS = [
    ("gb18030-2022", b"a\xffb", 1, 2, "illegal"),
    ("gb18030-2022", b"ab\x80", 2, 3, "illegal"),
    ("gb18030-2022", b"a\x81\xffb", 1, 3, "illegal"),
    ("gb18030-2022", b"\xd6\xd0\x84\x31\xa5\x30", 2, 6, "illegal"),
    ("icv-gb18030", b"a\x95\x32\x82\x36", 1, 5, "illegal"),  # beyond the 2000 edition
    ("gb18030-2022", b"a\x81", 1, 2, "incomplete"),
    ("gb18030-2022", b"\xd6\xd0\x81\x30\x81", 2, 5, "incomplete"),
]


@pytest.mark.parametrize("name, data, start, end, reason", DECODE_ERRORS)
def test_decode_errors_say_where(name, data, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as e:
        data.decode(name)
    assert (e.value.start, e.value.end, e.value.object) == (start, end, data)
    assert reason in e.value.reason and e.value.encoding.startswith("icv-")
    assert data.decode(name, "replace") == data[:start].decode(name) + "\ufffd" + \
        data[end:].decode(name, "replace")
    assert data.decode(name, "backslashreplace") == data[:start].decode(name) + "".join(
        "\\x%02x" % b for b in data[start:end]) + data[end:].decode(name, "backslashreplace")


def damaged_bytes(seed, size=3000):
    rng = random.Random(seed)
    text = "".join(rng.choice("ab 中文字\U00020000") for _ in range(size))
    data = bytearray(text.encode("gb18030-2022"))
    for _ in range(size // 20):
        data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)


def test_policies_are_what_the_binding_does(real_text):
    """"replace" and "ignore" are the library's policies when decoding; a
    handler of one's own goes through the binding, one error at a time: both
    give the same text."""
    spans = []

    def recorded(replacement):
        def handler(exc):
            spans.append((exc.start, exc.end))
            return replacement, exc.end
        return handler

    codecs.register_error("test-fffd", recorded("\ufffd"))
    codecs.register_error("test-drop", recorded(""))
    for seed in range(40):
        data = damaged_bytes(seed)
        assert data.decode("gb18030-2022", "replace") == data.decode("gb18030-2022", "test-fffd")
        assert data.decode("gb18030-2022", "ignore") == data.decode("gb18030-2022", "test-drop")
    assert spans


@pytest.mark.parametrize("name", ["gb18030-2022", "icv-gb18030"])
def test_surrogateescape_gives_the_bytes_back(name):
    for seed in range(40):
        data = damaged_bytes(seed)
        assert data.decode(name, "surrogateescape").encode(name, "surrogateescape") == data
    every = bytes(range(256)) * 3
    assert every.decode(name, "surrogateescape").encode(name, "surrogateescape") == every


ENCODE_ERRORS = [
    ("icv-gb18030", "a\U0001F600b", 1, 2),
    ("icv-gb18030", "\u4e2d\U00020000", 1, 2),
    ("icv-gb18030", "ab\udc80", 2, 3),
    ("gb18030-2022", "x\ud800y", 1, 2),
]


@pytest.mark.parametrize("name, text, start, end", ENCODE_ERRORS)
def test_encode_errors_say_where(name, text, start, end):
    with pytest.raises(UnicodeEncodeError) as e:
        text.encode(name)
    assert (e.value.start, e.value.end, e.value.object) == (start, end, text)


@pytest.mark.parametrize("errors", ["replace", "ignore", "backslashreplace", "xmlcharrefreplace",
                                    "namereplace", "surrogateescape"])
def test_encode_handlers_are_pythons(errors, bmp_text):
    """On the Basic Multilingual Plane the 2000 edition is Python's gb18030,
    so with lone surrogates in the text every handler must give its bytes;
    beyond it, each character the 2000 edition lacks is one error."""
    rng = random.Random(3)
    chars = list(bmp_text[:30000])
    for at in rng.sample(range(len(chars)), 80):
        chars[at] += rng.choice(["\udc81", "\udcfe"] + (["\ud800"] if errors != "surrogateescape"
                                                         else []))
    text = "".join(chars)
    assert text.encode("icv-gb18030", errors) == text.encode("gb18030", errors)
    assert text.encode("gb18030-2022", errors) == text.encode("gb18030", errors)
    if errors == "surrogateescape":
        return
    for at in rng.sample(range(len(chars)), 80):
        chars[at] += rng.choice(["\U0001F600", "\U00020000", "\U0010FFFD"])
    text = "".join(chars)
    handler = codecs.lookup_error(errors)

    def alone(c):
        try:
            return c.encode("gb18030") if ord(c) <= 0xFFFF else b""
        except UnicodeEncodeError as e:
            return handler(e)[0].encode("ascii") if isinstance(handler(e)[0], str) else b"?"

    expected = b"".join(
        alone(c) if ord(c) <= 0xFFFF else
        handler(UnicodeEncodeError("x", c, 0, 1, "x"))[0].encode("ascii") for c in text)
    assert text.encode("icv-gb18030", errors) == expected


def test_strict_encode_stops_at_the_first_character_the_target_lacks(bmp_text):
    rng = random.Random(5)
    for _ in range(20):
        at = rng.randrange(len(bmp_text))
        text = bmp_text[:at] + "\U0001F600" + bmp_text[at:]
        with pytest.raises(UnicodeEncodeError) as e:
            text.encode("icv-gb18030")
        assert (e.value.start, e.value.end) == (at, at + 1)


def test_a_handler_may_resume_elsewhere():
    def skip_one_more(exc):
        if isinstance(exc, UnicodeEncodeError):
            return "<%x>" % ord(exc.object[exc.start]), exc.end + 1
        return "<%02x>" % exc.object[exc.start], exc.end + 1

    codecs.register_error("test-skip-one-more", skip_one_more)
    assert "a\U0001F600bc".encode("icv-gb18030", "test-skip-one-more") == b"a<1f600>c"
    assert b"a\xffbc".decode("gb18030-2022", "test-skip-one-more") == "a<ff>c"


def test_a_replacement_the_target_lacks_raises_the_error():
    codecs.register_error("test-emoji", lambda exc: ("\U0001F600", exc.end))
    with pytest.raises(UnicodeEncodeError) as e:
        "a\U00020000b".encode("icv-gb18030", "test-emoji")
    assert (e.value.start, e.value.end) == (1, 2)
