# SPDX-License-Identifier: MIT
"""Shared test data: real Chinese text, and the C library's iconv as an
oracle."""

import ctypes
import glob
import gzip
import os

import pytest

import icv

MAN_DIR = "/usr/share/man/zh_CN"
SAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "samples", "sample.utf8.txt")


def _man_text():
    parts = []
    for path in sorted(glob.glob(os.path.join(MAN_DIR, "man*", "*.gz"))):
        with gzip.open(path) as f:
            parts.append(f.read().decode("utf-8", errors="ignore"))
    return "".join(parts)


@pytest.fixture(scope="session")
def real_text():
    """Debian's Chinese manual pages (package manpages-zh), else the sample
    text of the source tree: Chinese mixed with ASCII markup."""
    text = _man_text()
    if not text:
        with open(SAMPLE, encoding="utf-8") as f:
            text = f.read()
    return text


@pytest.fixture(scope="session")
def bmp_text(real_text):
    """The real text without what the editions of GB18030 map differently:
    private use, the characters later editions moved, and characters beyond
    the Basic Multilingual Plane."""
    moved = set(range(0xFE10, 0xFE1A)) | set(range(0x9FB4, 0x9FBC)) | {0x1E3F}
    return "".join(c for c in real_text
                   if ord(c) <= 0xFFFF and not 0xE000 <= ord(c) <= 0xF8FF and ord(c) not in moved)


class Iconv:
    """The C library's iconv(3) for one pair; convert() raises ValueError
    with the errno's name where it stops."""

    def __init__(self, tocode, fromcode):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._libc.iconv_open.restype = ctypes.c_void_p
        self._libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self._libc.iconv.restype = ctypes.c_size_t
        self._libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_void_p),
                                                         ctypes.POINTER(ctypes.c_size_t)] * 2
        self._libc.iconv_close.argtypes = [ctypes.c_void_p]
        self._cd = self._libc.iconv_open(tocode.encode(), fromcode.encode())
        assert self._cd != ctypes.c_void_p(-1).value, "iconv_open %s -> %s" % (fromcode, tocode)

    def convert(self, data):
        self._libc.iconv(self._cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(8 * len(data) + 16)
        ip, il = ctypes.c_void_p(ctypes.addressof(src)), ctypes.c_size_t(len(data))
        op, ol = ctypes.c_void_p(ctypes.addressof(out)), ctypes.c_size_t(len(out))
        r = self._libc.iconv(self._cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op),
                             ctypes.byref(ol))
        if r == ctypes.c_size_t(-1).value:
            raise ValueError(os.strerror(ctypes.get_errno()))
        return out.raw[:len(out) - ol.value]

    def __del__(self):
        self._libc.iconv_close(self._cd)


@pytest.fixture(scope="session")
def glibc_gb18030():
    """(decoder, encoder) of the C library's GB18030, which follows the 2022
    edition."""
    return Iconv("UTF-8", "GB18030"), Iconv("GB18030", "UTF-8")


def pytest_report_header(config):
    return "icv %s, libicv %s, modules in %s" % (icv.__version__, icv.library_version(),
                                                 icv.module_dir())
