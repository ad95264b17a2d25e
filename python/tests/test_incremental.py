# SPDX-License-Identifier: MIT
"""Streams split anywhere: incremental codecs give what one call gives."""

import codecs
import io
import random
import threading

import pytest

EDITIONS = ["gb18030-2022", "icv-gb18030"]
HANDLERS = ["strict", "replace", "ignore", "surrogateescape", "backslashreplace"]


def split(seq, rng, longest):
    """seq in pieces of 0 to longest items, at random."""
    pos = 0
    while pos < len(seq):
        n = rng.randint(0, longest)
        yield seq[pos:pos + n]
        pos += n


def text_for(name, real_text, bmp_text):
    return real_text + "\U00020000\U0010FFFF" if name == "gb18030-2022" else bmp_text


def damage(data, rng):
    """data with bad bytes put in at random: stray lead and trail bytes, cut
    four-byte codes, and bytes no code starts with."""
    bad = [b"\x80", b"\xff", b"\x81", b"\x81\x30", b"\x81\x30\x81", b"\xfe\x39\xfe\x39",
           b"\x84\x31\xa5\x30", b"\x95\x32\x82\x36"]
    out, pos = [], 0
    for at in sorted(rng.sample(range(len(data)), min(len(data), 40))):
        out += [data[pos:at], rng.choice(bad)]
        pos = at
    return b"".join(out + [data[pos:]])


def decode_in_pieces(name, data, errors, rng, longest):
    dec = codecs.getincrementaldecoder(name)(errors)
    return "".join(dec.decode(piece) for piece in split(data, rng, longest)) + dec.decode(b"", True)


def encode_in_pieces(name, text, errors, rng, longest):
    enc = codecs.getincrementalencoder(name)(errors)
    return b"".join(enc.encode(piece) for piece in split(text, rng, longest)) + enc.encode("", True)


@pytest.mark.parametrize("name", EDITIONS)
def test_chunked_decode_of_real_text_is_one_decode(name, real_text, bmp_text):
    text = text_for(name, real_text, bmp_text)
    for seed, longest in enumerate([1, 2, 3, 5, 16, 1000, 65536]):
        # Pieces of a few bytes on a part of the text, to keep it quick.
        part = text if longest > 16 else text[:15000] + text[-5:]
        data = part.encode(name)
        whole = data.decode(name)
        assert decode_in_pieces(name, data, "strict", random.Random(seed), longest) == whole == part


@pytest.mark.parametrize("name", EDITIONS)
@pytest.mark.parametrize("errors", HANDLERS[1:])
def test_random_splits_of_damaged_text(name, errors, real_text, bmp_text):
    data = text_for(name, real_text, bmp_text)[:20000].encode(name)
    for seed in range(30):
        rng = random.Random(seed)
        damaged = damage(data, rng)
        whole = damaged.decode(name, errors)
        assert decode_in_pieces(name, damaged, errors, rng, rng.choice([1, 4, 64, 5000])) == whole


@pytest.mark.parametrize("name", EDITIONS)
def test_split_decode_fails_where_one_decode_fails(name, real_text, bmp_text):
    data = text_for(name, real_text, bmp_text)[:5000].encode(name)
    for seed in range(30):
        rng = random.Random(seed)
        damaged = damage(data, rng)
        with pytest.raises(UnicodeDecodeError) as whole:
            damaged.decode(name)
        dec = codecs.getincrementaldecoder(name)()
        fed = 0
        with pytest.raises(UnicodeDecodeError) as pieces:
            for piece in split(damaged, rng, rng.choice([1, 3, 200])):
                before = fed - len(dec.getstate()[0])
                fed += len(piece)
                dec.decode(piece)
            dec.decode(b"", True)
        e = pieces.value
        assert (before + e.start, before + e.end) == (whole.value.start, whole.value.end)


@pytest.mark.parametrize("errors", HANDLERS[1:])
def test_random_splits_of_text_to_encode(errors, bmp_text):
    """The 2000 edition lacks the characters beyond U+FFFF; lone surrogates
    no code set has."""
    rng = random.Random(7)
    chars = list(bmp_text[:20000])
    for at in rng.sample(range(len(chars)), 60):
        chars[at] += rng.choice(["\U0001F600", "\U00020000", "\udc81", "\udcff", "\ud800"])
    text = "".join(chars)
    if errors == "surrogateescape":
        text = text.replace("\ud800", "")
        text = "".join(c for c in text if ord(c) <= 0xFFFF)
    whole = text.encode("icv-gb18030", errors)
    for seed in range(10):
        rng = random.Random(seed)
        assert encode_in_pieces("icv-gb18030", text, errors, rng, rng.choice([1, 5, 300, 9000])) \
            == whole


@pytest.mark.parametrize("name", EDITIONS)
def test_stream_reader_and_writer(name, real_text, bmp_text):
    text = text_for(name, real_text, bmp_text)
    raw = io.BytesIO()
    writer = codecs.getwriter(name)(raw)
    for piece in split(text, random.Random(1), 3000):
        writer.write(piece)
    assert raw.getvalue() == text.encode(name)
    reader = codecs.getreader(name)(io.BytesIO(raw.getvalue()))
    got = []
    while True:
        piece = reader.read(777)
        if not piece:
            break
        got.append(piece)
    assert "".join(got) == text


def test_threads_convert_apart(real_text):
    texts = [real_text[i * 5000:(i + 1) * 5000] + "\U00020000" * i for i in range(8)]
    expected = [t.encode("gb18030-2022") for t in texts]
    failures = []

    def work(i):
        for _ in range(30):
            data = texts[i].encode("gb18030-2022")
            if data != expected[i] or data.decode("gb18030-2022") != texts[i]:
                failures.append(i)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
