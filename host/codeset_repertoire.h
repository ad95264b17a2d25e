/* SPDX-License-Identifier: MIT */
// What characters a code set can hold, and whether converting it keeps state
// from one character to the next: the facts that decide whether a conversion
// can ever meet a character that its target cannot hold, and how its input
// may be replayed.
//
// Names are compared without regard to ASCII case, after alias resolution
// (codeset_alias.h).  A code set not listed here is taken to hold an unknown
// repertoire: no conversion into it is assumed lossless.  (These facts are
// kept beside the registry of code sets, codesets/codesets.def, until it
// carries them.)
#pragma once

#include <string_view>

namespace icv {

// The characters a code set holds.  From bmp on each is a superset of the
// one before; gb2312 and gbk lie within bmp, and neither holds the other
// (GB2312 has U+30FB, GBK has U+4E02): holds_every_character_of knows.
enum class Repertoire {
    unknown,  // not known here: nothing may be assumed
    gb2312,   // the characters of GB 2312 (GB2312)
    gbk,      // those of Windows code page 936 (GBK)
    bmp,      // every scalar value up to U+FFFF (GB18030, 2000 edition)
    unicode,  // every Unicode scalar value (the UTF forms, GB18030-2022)
    ucs4,     // every value of 31 bits, surrogates and beyond U+10FFFF too (UCS-4BE)
};

Repertoire codeset_repertoire(std::string_view name);

// Whether the registry (codeset_registry.h) has the code set.
bool is_known_codeset(std::string_view name);

// Whether every character that `from` can hold has a form in `to`, so that
// no character of a conversion from `from` to `to` is converted
// non-identically.
bool holds_every_character_of(std::string_view to, std::string_view from);

// Whether a conversion from or to the code set carries state from character
// to character (a byte-order mark at the start decides the order of all that
// follows, or is written once), so that a fresh conversion is not in the
// state of one that has converted some text.  True for an unknown code set.
bool codeset_keeps_state(std::string_view name);

}  // namespace icv
