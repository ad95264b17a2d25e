# SPDX-License-Identifier: MIT
"""Python codecs for the code sets of libicv.

Importing the package registers them with codecs.register:

    import icv
    "\U00020000".encode("gb18030-2022")        # b'\\x952\\x826'
    open(path, encoding="gb18030-2022").read()

Names: every code set NAME of the library's module directory that the library
converts to and from a Unicode form is the codec "icv-NAME" (any case, "-",
"_" or nothing between the parts), and plain "NAME" as well where Python has
no codec of that name.  So "gb18030-2022" and "icv-gb18030-2022" are the 2022
edition of GB18030, "icv-gb18030" is the library's 2000 edition while
"gb18030" stays Python's own, and "icv-utf-8" is the library's UTF-8 where the
library converts it.  The library's aliases (for example "cp54936") are
accepted in the same way.  The list comes from the library at run time
(codec_names()).
"""

import codecs
import encodings
import threading

from . import _codecs, _library

__version__ = "1.0.0"
__all__ = ["codec_names", "library_version", "module_dir", "set_module_dir", "lookup"]

_lock = threading.Lock()
_table = None  # codeset_key(NAME) -> CodeSet, for the code sets of the module directory
_found = {}  # codeset_key(name asked for) -> CodeSet or None


def _codesets():
    global _table
    with _lock:
        if _table is None:
            try:
                pairs = set(_library.conversions())
            except OSError:
                # No module directory to read: no codecs, and a lookup says
                # so with LookupError as for any unknown name.
                return {}
            table = {}
            for name in sorted({n for pair in pairs for n in pair}):
                decode = next((p for p in _codecs.PIVOTS if (name, p.name) in pairs), None)
                encode = next((p for p in _codecs.PIVOTS if (p.name, name) in pairs), None)
                if decode and encode:
                    table[_codecs.codeset_key(name)] = _codecs.CodeSet(name, decode, encode)
            _table = table
        return _table


def _by_alias(name):
    """A name the library knows that is not a module's: an alias, tried
    against each pivot."""
    spelt = name.replace("_", "-")
    def first(opens):
        for pivot in _codecs.PIVOTS:
            try:
                opens(pivot.name)
            except LookupError:
                continue
            return pivot
        return None

    decode = first(lambda pivot: _library.Conversion(pivot, spelt))
    encode = decode and first(lambda pivot: _library.Conversion(spelt, pivot))
    return _codecs.CodeSet(spelt, decode, encode) if encode else None


def _codeset(name):
    lowered = name.lower()
    if lowered.startswith(("icv-", "icv_")):
        name = name[4:]
    key = _codecs.codeset_key(name)
    if not key:
        return None
    cs = _codesets().get(key)
    if cs is not None:
        return cs
    with _lock:
        if key not in _found:
            _found[key] = _by_alias(name)
        return _found[key]


def _search(name):
    cs = _codeset(name)
    return cs.codec_info() if cs is not None else None


def lookup(name):
    """The library's codec for a code set name, with or without "icv-",
    whether or not Python has a codec of that name; LookupError if none."""
    cs = _codeset(name)
    if cs is None:
        raise LookupError("icv: no codec for %r" % (name,))
    return cs.codec_info()


def codec_names():
    """The names the codecs are found under: "icv-NAME" for each code set,
    and "NAME" too where Python has no codec of that name."""
    names = []
    for cs in _codesets().values():
        names.append(cs.codec_name)
        plain = cs.name.lower()
        if encodings.search_function(plain.replace("-", "_")) is None:
            names.append(plain)
    return sorted(names)


def library_version():
    return _library.version()


def module_dir():
    return _library.module_dir()


def set_module_dir(path):
    """Uses the modules of path from now on; only before the first
    conversion is opened (OSError EBUSY after)."""
    global _table
    _library.set_module_dir(path)
    with _lock:
        _table = None
        _found.clear()
    # Python keeps what a search found; unregistering forgets it.
    codecs.unregister(_search)
    codecs.register(_search)


codecs.register(_search)
