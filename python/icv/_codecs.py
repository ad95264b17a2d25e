# SPDX-License-Identifier: MIT
"""The codecs: text to and from each code set of libicv, through a Unicode
form that both Python and the library know (the pivot).

Decoding converts the code set's bytes to the pivot with the library, and the
pivot to str with Python's own codec of it; encoding goes the other way round.
The library says where illegal input starts (errno EILSEQ, the input pointer
at it) and where the input ends inside a character (EINVAL); how long an
illegal sequence is, the binding learns by letting the library replace it
(_illegal_length).  A character the target lacks is no error to the library:
it writes its replacement and counts it, so the binding finds it by the count
(_Encoding).
"""

import codecs
import ctypes
import re
import threading

from . import _library as L


class Pivot:
    """A Unicode form without a byte-order mark (which would be state):
    its name in the library, Python's codec of it, and how its characters
    are laid out, to find their boundaries in encoded text."""

    def __init__(self, name, python, unit, big_endian=False):
        self.name, self.python, self.unit, self.big_endian = name, python, unit, big_endian

    def _is_low_surrogate(self, data, i):
        high = data[i] if self.big_endian else data[i + 1]
        return 0xDC <= high <= 0xDF

    def start_of(self, data, i):
        """The start of the character that takes up data[i] (i < len(data))."""
        if self.unit == 1:
            while i > 0 and data[i] & 0xC0 == 0x80:
                i -= 1
            return i
        i -= i % self.unit
        if self.unit == 2 and i > 0 and self._is_low_surrogate(data, i):
            i -= 2
        return i

    def end_of(self, data, i):
        """The end of the character that starts at data[i]."""
        if self.unit == 1:
            i += 1
            while i < len(data) and data[i] & 0xC0 == 0x80:
                i += 1
            return i
        if self.unit == 2 and i + 2 < len(data) and self._is_low_surrogate(data, i + 2):
            return i + 4
        return i + self.unit


# The pivots in order of preference: a code set's codec uses the first one
# that the library converts it from (decoding) or to (encoding).  UTF-8 comes
# first: the library's fastest loops write and read it, and so do Python's.
PIVOTS = (Pivot("UTF-8", "utf-8", 1), Pivot("UTF-16LE", "utf-16-le", 2),
          Pivot("UTF-32LE", "utf-32-le", 4), Pivot("UTF-16BE", "utf-16-be", 2, True),
          Pivot("UTF-32BE", "utf-32-be", 4, True), Pivot("UCS-4BE", "utf-32-be", 4, True))

PREFIX = "icv-"

# Error handlers that a module policy carries out: the same output, done by the
# library without stopping.  Encoding "replace" joins them where the target's
# replacement character is "?" (CodeSet.replaces_with_question_mark).
DECODE_POLICIES = {"replace": L.FLAG_ILLEGAL_REPLACE, "ignore": L.FLAG_ILLEGAL_DISCARD}
ENCODE_POLICIES = {"ignore": L.FLAG_NON_ID_DISCARD}

_SURROGATE = re.compile("[\ud800-\udfff]")

# After a character the target lacks, the pivot goes to the library in pieces
# of at least this many bytes, doubling while they are clean, so that finding
# the next one stays cheap.
_SHORTEST_PIECE = 1 << 12
_LONGEST_PIECE = 1 << 22
# How many such characters a code set remembers.
_KNOWN_UNWRITABLE = 8


def codeset_key(name):
    """Names compare without case and without punctuation: "GB18030-2022",
    "gb18030_2022" (Python's spelling by the time a search function sees it)
    and "GB18030 2022" are one."""
    return "".join(c for c in name.lower() if c.isalnum())


class _ThreadState(threading.local):
    """Each thread's conversions for the one-call codecs, and its output
    buffer."""

    def __init__(self):
        self.conversions = {}
        self.buffer = None


_thread = _ThreadState()
# An output buffer larger than this is not kept between calls.
_KEPT_BUFFER = 1 << 24


def _output_buffer(size):
    buf = _thread.buffer
    if buf is None or len(buf) < size:
        buf = (ctypes.c_char * max(size, 1 << 16))()
        if len(buf) <= _KEPT_BUFFER:
            _thread.buffer = buf
    return buf


def _bytes_address(data):
    return ctypes.cast(data, ctypes.c_void_p).value


def _shared_conversion(tocode, fromcode, role="main"):
    """The calling thread's conversion for a pair, reset."""
    conv = _thread.conversions.get((tocode, fromcode, role))
    if conv is None:
        conv = L.Conversion(tocode, fromcode)
        _thread.conversions[(tocode, fromcode, role)] = conv
    else:
        conv.reset()
    return conv


def _convert(conv, addr, size, emit):
    """Converts the size bytes at addr until they are used up or a character
    stops the call, handing each filled part of the output to emit.  Returns
    (status, bytes read, non-identical count or None: the count of a call
    that runs out of room is lost)."""
    # Four bytes a byte: the most a pair writes without escapes (ASCII into
    # UTF-32), so that a clean call never runs out of room and loses its count.
    buf = _output_buffer(4 * size + 64)
    out, room = ctypes.addressof(buf), len(buf)
    read, total = 0, 0
    while True:
        status, r, written, count = conv.convert(addr + read, size - read, out, room)
        read += r
        if written:
            emit(memoryview(buf)[:written])
        if status is not L.OUTPUT_FULL:
            return status, read, None if total is None else total + count
        total = None


def _flush(conv, emit):
    buf = _output_buffer(64)
    while True:
        status, written = conv.flush(ctypes.addressof(buf), len(buf))
        if written:
            emit(memoryview(buf)[:written])
        if status is L.OK:
            return


def _illegal_length(conv, data, pos, replacement_size):
    """The length of the illegal sequence at data[pos], at which conv stopped:
    with the replacement policy on, one call with room for exactly one
    replacement character converts that sequence alone.  conv is then past
    it."""
    saved = conv.flags
    conv.set_flags(saved | L.FLAG_ILLEGAL_REPLACE)
    try:
        buf = _output_buffer(replacement_size)
        _, read, _, _ = conv.convert(_bytes_address(data) + pos, len(data) - pos,
                                     ctypes.addressof(buf), replacement_size)
    finally:
        conv.set_flags(saved)
    return read if read > 0 else 1


def _escape_bytes(exc):
    """surrogateescape for a code set whose bytes below 0x80 are ASCII: the
    library's illegal sequence may take in such bytes after its first one,
    which Python's handler refuses to escape; they stay the characters they
    are, so that encoding with surrogateescape gives the bytes back."""
    text = "".join(chr(b) if b < 0x80 else chr(0xDC00 + b)
                   for b in exc.object[exc.start:exc.end])
    return text, exc.end


class CodeSet:
    """One code set of the library: its codec name and pivots, and what the
    codecs learn about it on first use."""

    def __init__(self, name, decode_pivot, encode_pivot):
        self.name = name
        self.codec_name = PREFIX + name.lower()
        self.decode_pivot, self.encode_pivot = decode_pivot, encode_pivot
        self.replacement_size = len("\ufffd".encode(decode_pivot.python))
        self._ascii = None
        self._question_mark = None
        self._info = None
        # Characters the target was found to lack, in the encode pivot.
        self.unwritable = set()

    def is_ascii_compatible(self):
        """Whether the bytes 0x01-0x7F are ASCII characters on their own."""
        if self._ascii is None:
            ascii_text = "".join(map(chr, range(1, 0x80)))
            conv = L.Conversion(self.decode_pivot.name, self.name)
            try:
                self._ascii = _decode(self, conv, ascii_text.encode(), "strict",
                                      True)[0] == ascii_text
            except UnicodeDecodeError:
                self._ascii = False
        return self._ascii

    def replaces_with_question_mark(self):
        """Whether the target's replacement character is "?", so that Python's
        "replace" is the library's default for characters the target lacks."""
        if self._question_mark is None:
            conv = L.Conversion(self.name, self.encode_pivot.name, L.FLAG_ILLEGAL_REPLACE)
            written = []

            def emit(view):
                written.append(bytes(view))

            for text in (b"?", "\udc80".encode(self.encode_pivot.python, "surrogatepass")):
                _convert(conv, _bytes_address(text), len(text), emit)
            self._question_mark = len(written) == 2 and written[0] == written[1]
        return self._question_mark

    def encode(self, text, errors="strict"):
        conv = _shared_conversion(self.name, self.encode_pivot.name)
        return _Encoding(self, conv, errors).run(text, True), len(text)

    def decode(self, data, errors="strict"):
        conv = _shared_conversion(self.decode_pivot.name, self.name)
        data = bytes(data)
        return _decode(self, conv, data, errors, True)

    def codec_info(self):
        if self._info is None:
            self._info = _codec_info(self)
        return self._info


def _decode(cs, conv, data, errors, final):
    """Decodes data with conv: (text, bytes used).  Without final, input that
    ends inside a character is left unused."""
    conv.set_flags(DECODE_POLICIES.get(errors, 0))
    pieces = []
    python = cs.decode_pivot.python

    def emit(view):
        pieces.append(str(view, python))

    base, pos, n = _bytes_address(data), 0, len(data)
    while pos < n:
        status, read, _ = _convert(conv, base + pos, n - pos, emit)
        pos += read
        if status is L.OK:
            break
        if status is L.INCOMPLETE:
            if not final:
                return "".join(pieces), pos
            end, reason = n, "incomplete multibyte sequence"
        else:
            end = pos + _illegal_length(conv, data, pos, cs.replacement_size)
            reason = "illegal multibyte sequence"
        exc = UnicodeDecodeError(cs.codec_name, data, pos, end, reason)
        if errors == "surrogateescape" and cs.is_ascii_compatible():
            replacement, pos = _escape_bytes(exc)
        else:
            replacement, pos = codecs.lookup_error(errors)(exc)
            if pos < 0:
                pos += n
        pieces.append(replacement)
    if final:
        _flush(conv, emit)
    return "".join(pieces), n


class _Encoding:
    """One encode call: text to bytes through conv, errors by the handler.

    Lone surrogates never reach the library: Python cannot write them in the
    pivot, so they are found in the text.  A character the target lacks is
    found by the count of the call that converted it, unless a module policy
    deals with it: the first one of a piece is then found by halving with a
    second conversion (whether a character can be written does not depend on
    what came before), and conv goes back to its reset state to convert the
    piece up to it again.  That is right because the code sets that lack
    characters (GB18030's 2000 edition and the like) keep no state from one
    character to the next.
    """

    def __init__(self, cs, conv, errors):
        self.cs, self.conv, self.errors = cs, conv, errors
        self.pivot = cs.encode_pivot
        flags = ENCODE_POLICIES.get(errors)
        if flags is None and errors == "replace" and cs.replaces_with_question_mark():
            flags = 0
        self.checked = flags is None
        conv.set_flags(flags or 0)
        self.out = []
        self.piece = None  # pivot bytes converted in one call; None: all

    def _emit(self, view):
        self.out.append(bytes(view))

    def run(self, text, final):
        pos, n = 0, len(text)
        try:
            # Text without lone surrogates, the common case, in one piece.
            pivot = text.encode(self.pivot.python)
        except UnicodeEncodeError:
            pivot = None
        if pivot is not None:
            pos = self._convert(text, 0, n, pivot)
        surrogate = -1  # where the next lone surrogate is, once looked for
        while pos < n:
            if pivot is None and surrogate < pos:
                m = _SURROGATE.search(text, pos)
                surrogate = m.start() if m else n
            stop = n if pivot is not None else surrogate
            if stop > pos:
                pos = self._convert(text, pos, stop)
            else:
                pos = self._error(text, pos, "surrogates not allowed")
        if final:
            _flush(self.conv, self._emit)
        return b"".join(self.out)

    def _convert(self, text, pos, stop, pivot=None):
        """Converts text[pos:stop], which holds no lone surrogate, handing the
        characters the target cannot write to the handler; returns where
        encoding goes on."""
        if pivot is None:
            pivot = text[pos:stop].encode(self.pivot.python)
        base, at, n = _bytes_address(pivot), 0, len(pivot)
        counted, counted_to = pos, 0  # text[pos:counted] is pivot[:counted_to]
        while at < n:
            end = n if self.piece is None else \
                self.pivot.start_of(pivot, at + self.piece) if at + self.piece < n else n
            kept = len(self.out)
            status, read, count = _convert(self.conv, base + at, end - at, self._emit)
            if status is L.OK and (count == 0 or not self.checked):
                at = end
                if self.piece is not None:
                    self.piece = min(2 * self.piece, _LONGEST_PIECE)
                continue
            bad = self._first_unwritable(pivot, at, end, known_bad=status is L.OK)
            if bad is None:  # clean, though the count was lost
                at = end
                continue
            if bad != at + read:  # the call went past it: again, up to it
                del self.out[kept:]
                self.conv.reset()
                _convert(self.conv, base + at, bad - at, self._emit)
            self.piece = _SHORTEST_PIECE
            counted += len(pivot[counted_to:bad].decode(self.pivot.python))
            counted_to = bad
            resume = self._error(text, counted, "character not in the target code set")
            if resume != counted + 1:
                return resume
            counted, counted_to = resume, self.pivot.end_of(pivot, bad)
            at = counted_to
        return stop

    def _is_clean(self, probe, addr, size):
        probe.reset()
        status, _, count = _convert(probe, addr, size, lambda view: None)
        if status is L.OK and count is None:  # lost: ask again with room to spare
            probe.reset()
            buf = (ctypes.c_char * (8 * size + 64))()
            status, _, _, count = probe.convert(addr, size, ctypes.addressof(buf), len(buf))
        return status is L.OK and count == 0

    def _first_unwritable(self, pivot, start, end, known_bad):
        """The offset in pivot of the first character of pivot[start:end] that
        the target cannot write, or None."""
        probe = _shared_conversion(self.cs.name, self.pivot.name, "probe")
        base = _bytes_address(pivot)
        if not known_bad and self._is_clean(probe, base + start, end - start):
            return None
        lo, hi = start, end  # pivot[start:lo] is clean, pivot[lo:hi] is not
        # A character found before is likely again: where the first of them
        # is, with all before it clean, is the answer at once.  (UTF-8 only,
        # where a character's bytes are found nowhere but at its start.)
        known = self.cs.unwritable
        if known and self.pivot.unit == 1:
            found = [at for at in (pivot.find(b, start, end) for b in known) if at >= 0]
            if found:
                first = min(found)
                if first == start or self._is_clean(probe, base + start, first - start):
                    return first
                hi = first
        while True:
            first_end = self.pivot.end_of(pivot, lo)
            if first_end >= hi:
                if len(known) < _KNOWN_UNWRITABLE:
                    known.add(pivot[lo:first_end])
                return lo
            mid = max(self.pivot.start_of(pivot, (lo + hi) // 2), first_end)
            if self._is_clean(probe, base + lo, mid - lo):
                lo = mid
            else:
                hi = mid

    def _error(self, text, pos, reason):
        """Hands text[pos] to the handler and writes what it gives; returns
        where encoding goes on."""
        exc = UnicodeEncodeError(self.cs.codec_name, text, pos, pos + 1, reason)
        replacement, resume = codecs.lookup_error(self.errors)(exc)
        if isinstance(replacement, str):
            # Through the same conversion, which keeps its state, strictly.
            saved = self.conv.flags
            try:
                self.out.append(_Encoding(self.cs, self.conv, "strict").run(replacement, False))
            except UnicodeEncodeError:
                raise exc from None
            finally:
                self.conv.set_flags(saved)
        else:
            self.out.append(bytes(replacement))
        return resume + len(text) if resume < 0 else resume


class _IncrementalEncoder(codecs.IncrementalEncoder):
    codeset = None

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._conv = L.Conversion(self.codeset.name, self.codeset.encode_pivot.name)

    def encode(self, input, final=False):
        return _Encoding(self.codeset, self._conv, self.errors).run(input, final)

    def reset(self):
        self._conv.reset()


class _IncrementalDecoder(codecs.BufferedIncrementalDecoder):
    """Bytes that end inside a character wait in self.buffer for the next
    call, as in Python's own multibyte decoders."""

    codeset = None

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._conv = L.Conversion(self.codeset.decode_pivot.name, self.codeset.name)

    def _buffer_decode(self, input, errors, final):
        return _decode(self.codeset, self._conv, bytes(input), errors, final)

    def reset(self):
        super().reset()
        self._conv.reset()

    def setstate(self, state):
        self._conv.reset()
        super().setstate(state)


class _StreamWriter(codecs.StreamWriter):
    codeset = None

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._conv = L.Conversion(self.codeset.name, self.codeset.encode_pivot.name)

    def encode(self, input, errors="strict"):
        return _Encoding(self.codeset, self._conv, errors).run(input, False), len(input)

    def reset(self):
        out = []
        _flush(self._conv, lambda view: out.append(bytes(view)))
        self.stream.write(b"".join(out))


class _StreamReader(codecs.StreamReader):
    codeset = None

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._conv = L.Conversion(self.codeset.decode_pivot.name, self.codeset.name)

    def decode(self, input, errors="strict"):
        # What ends inside a character waits for the next read.
        return _decode(self.codeset, self._conv, bytes(input), errors, False)

    def reset(self):
        super().reset()
        self._conv.reset()


def _codec_info(cs):
    def bind(base):
        return type(base.__name__.lstrip("_"), (base,), {"codeset": cs})

    return codecs.CodecInfo(
        name=cs.codec_name,
        encode=cs.encode,
        decode=cs.decode,
        incrementalencoder=bind(_IncrementalEncoder),
        incrementaldecoder=bind(_IncrementalDecoder),
        streamwriter=bind(_StreamWriter),
        streamreader=bind(_StreamReader),
        _is_text_encoding=True)
