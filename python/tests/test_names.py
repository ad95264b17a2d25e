# SPDX-License-Identifier: MIT
"""Which names find the library's codecs."""

import codecs
import encodings
import subprocess
import sys

import pytest

import icv
from icv import _library


def test_the_2022_edition_by_its_plain_name():
    assert "\U00020000".encode("gb18030-2022").hex() == "95328236"
    assert bytes.fromhex("95328236").decode("gb18030-2022") == "\U00020000"


@pytest.mark.parametrize("name", ["gb18030-2022", "GB18030-2022", "gb18030_2022", "GB18030 2022",
                                  "icv-gb18030-2022", "ICV_GB18030-2022", "cp54936",
                                  "icv-CP54936"])
def test_spellings_of_the_2022_edition(name):
    assert "\U00020000".encode(name) == b"\x95\x32\x82\x36"


def test_icv_gb18030_is_the_2000_edition_and_gb18030_stays_pythons():
    assert codecs.lookup("gb18030").name == "gb18030"
    assert codecs.lookup("icv-gb18030").name == "icv-gb18030"
    # Python's codec writes U+20000; the library's 2000 edition has no code for it.
    assert "\U00020000".encode("gb18030") == b"\x95\x32\x82\x36"
    with pytest.raises(UnicodeEncodeError):
        "\U00020000".encode("icv-gb18030")
    # 0xA8BC is U+E7C7 in the 2000 edition, U+1E3F from 2005 on.
    assert b"\xa8\xbc".decode("icv-gb18030") == "\ue7c7"
    assert b"\xa8\xbc".decode("gb18030-2022") == "\u1e3f"


def test_codec_names_follow_the_module_directory():
    """icv-NAME for every code set that converts to and from a Unicode form,
    plain NAME where Python has none; every listed name finds the codec."""
    pairs = set(_library.conversions())
    listed = icv.codec_names()
    for name in {n for pair in pairs for n in pair}:
        served = any((name, p.name) in pairs for p in icv._codecs.PIVOTS) and \
            any((p.name, name) in pairs for p in icv._codecs.PIVOTS)
        assert (("icv-" + name.lower()) in listed) == served, name
        pythons = encodings.search_function(name.lower().replace("-", "_")) is not None
        assert (name.lower() in listed) == (served and not pythons), name
    for name in listed:
        assert codecs.lookup(name).name.startswith("icv-")


def test_lookup_finds_the_library_even_where_python_has_the_name():
    assert icv.lookup("gb18030").name == "icv-gb18030"
    with pytest.raises(LookupError):
        icv.lookup("no-such-codeset")
    with pytest.raises(LookupError):
        codecs.lookup("icv-no-such-codeset")


def test_text_files_open_with_the_codec(tmp_path, real_text):
    path = tmp_path / "text"
    with open(path, "w", encoding="gb18030-2022") as f:
        f.write(real_text + "\U00020000\n")
    assert path.read_bytes() == (real_text + "\U00020000\n").encode("gb18030-2022")
    with open(path, encoding="gb18030-2022") as f:
        assert f.read() == real_text + "\U00020000\n"
    with open(path, encoding="gb18030-2022") as f:
        lines = f.readlines()
    assert "".join(lines) == real_text + "\U00020000\n"


def test_version_is_the_librarys():
    assert icv.__version__ == icv.library_version()


def test_a_module_directory_of_ones_own(tmp_path):
    """Chosen before the first conversion, in a fresh interpreter: an empty
    directory has no codecs; the build's has them again."""
    script = """
import codecs, sys, icv
icv.set_module_dir(sys.argv[1])
print(icv.codec_names())
try:
    codecs.lookup("gb18030-2022")
except LookupError:
    print("none")
try:
    icv.set_module_dir(sys.argv[1] + "/missing")
except OSError as e:
    print("refused")
"""
    out = subprocess.run([sys.executable, "-c", script, str(tmp_path)], capture_output=True,
                         text=True, check=True).stdout.split()
    assert out == ["[]", "none", "refused"]
