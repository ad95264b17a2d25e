# SPDX-License-Identifier: MIT
"""libicv through ctypes: finding the library, and open conversions.

The library is looked for, in this order, at:
  1. $ICV_LIBRARY, a path to the shared library, when it is set (and then
     nowhere else);
  2. the path that `cmake --install` wrote into icv/_installed.py, relative to
     this package, so that an installed tree works wherever it is moved;
  3. "libicv.so.1" through the dynamic loader: LD_LIBRARY_PATH, then the
     directories of ld.so.cache (a system install, after ldconfig).
The library finds its conversion modules itself, beside it.
"""

import ctypes
import errno
import os

SONAME = "libicv.so.1"

# The behaviour bits of <icv/icv_module.h> that the codecs use.
FLAG_ILLEGAL_REPLACE = 0x0002
FLAG_ILLEGAL_DISCARD = 0x0100
FLAG_NON_ID_DISCARD = 0x0800
# Its control requests.
CTL_QUERY_FLAGS = 1
CTL_CHANGE_FLAGS = 4

_FAILED = ctypes.c_void_p(-1).value
_SIZE_FAILED = ctypes.c_size_t(-1).value


def _candidates():
    path = os.environ.get("ICV_LIBRARY")
    if path:
        return [path]
    found = []
    try:
        from . import _installed
    except ImportError:
        pass
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        found.append(os.path.normpath(os.path.join(here, _installed.LIBRARY)))
    found.append(SONAME)
    return found


def _load():
    tried = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path, use_errno=True)
        except OSError as e:
            tried.append(str(e))
    raise ImportError(
        "icv: cannot load libicv (" + "; ".join(tried) + "); set ICV_LIBRARY to "
        "the library's path or LD_LIBRARY_PATH to its directory")


lib = _load()

_VISIT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p)
_P = ctypes.POINTER
for _name, _res, _args in (
        ("icv_open", ctypes.c_void_p, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]),
        ("icv_convert", ctypes.c_size_t,
         [ctypes.c_void_p, _P(ctypes.c_void_p), _P(ctypes.c_size_t), _P(ctypes.c_void_p),
          _P(ctypes.c_size_t)]),
        ("icv_close", ctypes.c_int, [ctypes.c_void_p]),
        ("icv_control", ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, _P(ctypes.c_int)]),
        ("icv_set_module_dir", ctypes.c_int, [ctypes.c_char_p]),
        ("icv_module_dir", ctypes.c_char_p, []),
        ("icv_list", ctypes.c_int, [_VISIT, ctypes.c_void_p]),
        ("icv_last_error", ctypes.c_char_p, []),
        ("icv_version", ctypes.c_char_p, [])):
    _f = getattr(lib, _name)
    _f.restype, _f.argtypes = _res, _args


def _os_error(what):
    err = ctypes.get_errno()
    return OSError(err, "%s: %s" % (what, os.strerror(err)))


def version():
    return lib.icv_version().decode()


def module_dir():
    return os.fsdecode(lib.icv_module_dir())


def set_module_dir(path):
    if lib.icv_set_module_dir(os.fsencode(path)) != 0:
        raise _os_error("icv_set_module_dir(%r)" % (path,))


def conversions():
    """Every (from, to) pair of the module directory, sorted."""
    pairs = []

    def visit(source, target, _arg):
        pairs.append((source.decode(), target.decode()))
        return 0

    if lib.icv_list(_VISIT(visit), None) != 0:
        raise _os_error("icv_list")
    return pairs


# How a call of Conversion.convert ended.
OK, OUTPUT_FULL, INCOMPLETE, ILLEGAL = "ok", "output full", "incomplete", "illegal"
_STATUS = {errno.E2BIG: OUTPUT_FULL, errno.EINVAL: INCOMPLETE, errno.EILSEQ: ILLEGAL}


class Conversion:
    """One open conversion (an icv_t), used by one thread at a time."""

    __slots__ = ("_cd", "_in", "_inleft", "_out", "_outleft", "_args", "flags")

    def __init__(self, tocode, fromcode, flags=0):
        self._cd = None
        cd = lib.icv_open(tocode.encode(), fromcode.encode(), flags)
        if cd is None or cd == _FAILED:
            err = ctypes.get_errno()
            raise LookupError("icv: %s (%s)" % (lib.icv_last_error().decode(errors="replace"),
                                                os.strerror(err)))
        self._cd = cd
        self.flags = flags
        self._in = ctypes.c_void_p()
        self._inleft = ctypes.c_size_t()
        self._out = ctypes.c_void_p()
        self._outleft = ctypes.c_size_t()
        self._args = (cd, ctypes.byref(self._in), ctypes.byref(self._inleft),
                      ctypes.byref(self._out), ctypes.byref(self._outleft))

    def __del__(self):
        if self._cd is not None and lib is not None:
            lib.icv_close(self._cd)
            self._cd = None

    def convert(self, source, size, target, room):
        """Converts size bytes at address source into room bytes at address
        target: (status, bytes read, bytes written, non-identical count; the
        count only when the status is OK)."""
        self._in.value = source
        self._inleft.value = size
        self._out.value = target
        self._outleft.value = room
        r = lib.icv_convert(*self._args)
        read, written = size - self._inleft.value, room - self._outleft.value
        if r != _SIZE_FAILED:
            return OK, read, written, r
        err = ctypes.get_errno()
        if err not in _STATUS:
            raise OSError(err, "icv_convert: " + os.strerror(err))
        return _STATUS[err], read, written, 0

    def flush(self, target, room):
        """Writes what the conversion holds and resets it: (status, written)."""
        self._out.value = target
        self._outleft.value = room
        r = lib.icv_convert(self._cd, None, None, ctypes.byref(self._out),
                            ctypes.byref(self._outleft))
        written = room - self._outleft.value
        if r != _SIZE_FAILED:
            return OK, written
        err = ctypes.get_errno()
        if err != errno.E2BIG:
            raise OSError(err, "icv_convert: " + os.strerror(err))
        return OUTPUT_FULL, written

    def reset(self):
        lib.icv_convert(self._cd, None, None, None, None)

    def set_flags(self, flags):
        if flags == self.flags:
            return
        word = ctypes.c_int(flags)
        if lib.icv_control(self._cd, CTL_CHANGE_FLAGS, ctypes.byref(word)) != 0:
            raise _os_error("icv_control")
        self.flags = flags
