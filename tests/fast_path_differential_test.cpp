// SPDX-License-Identifier: MIT
// Each pair with a loop specialised for it (the one loop template with the
// encoding functions inlined: GB18030 -> UCS-4BE, UTF-8, UTF-16 and UTF-32,
// GBK and GB2312 -> UTF-8, the code sets of GB18030's form into each other,
// and the Unicode forms and UCS-4BE -> both GB18030 editions, GBK and
// GB2312).  These tests drive two engine states side by side on random
// inputs, one bound to the pair's own descriptors (the specialised loop) and
// one bound to a copy of the source descriptor (the loop through the
// descriptor slots), and require the same results, errno, counts,
// stopping points, held state and output bytes after every call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/pair_loop.h"
#include "generic_iconv/plain_runs.h"
#include "kernels/kernel_levels.h"
#include "support/kernel_levels.h"
#include "support/random.h"
#include "support/slot_path.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;

using icvtest::slot_gb18030_desc;

constexpr uint32_t kFlagBits[] = {FLAG_SKIP_NUL,    FLAG_ILLEGAL_REPLACE,     FLAG_ILLEGAL_DISCARD,
                                  FLAG_ILLEGAL_HEX, FLAG_RESTORE_ILLEGAL_HEX, FLAG_NON_ID_DISCARD,
                                  FLAG_NON_ID_HEX,  FLAG_RESTORE_NON_ID_HEX,  FLAG_TRANSLITERATE};
constexpr uint32_t kFlagCombinations = 1u << (sizeof kFlagBits / sizeof kFlagBits[0]);

uint32_t flags_of(uint32_t combination) { return icvtest::flags_of(combination, kFlagBits); }

// Random GB18030-ish text: pieces chosen to reach every branch of the reader,
// the mapping, the illegal-input policies and escape restoration.
class InputMaker {
public:
    explicit InputMaker(uint32_t seed) : rng_(seed) {}

    Bytes make(size_t pieces) {
        Bytes b;
        for (size_t i = 0; i < pieces; ++i) piece(b);
        if (pick(4) == 0) truncated_tail(b);
        return b;
    }
    // Long ASCII runs with the odd character between them, for the
    // many-at-a-time ASCII conversion.
    Bytes make_ascii_heavy(size_t pieces) {
        Bytes b;
        for (size_t i = 0; i < pieces; ++i) {
            size_t run = pick(200);
            for (size_t j = 0; j < run; ++j)
                b.push_back(static_cast<unsigned char>(0x20 + pick(0x5F)));
            if (pick(3) == 0) piece(b);
        }
        if (pick(4) == 0) truncated_tail(b);
        return b;
    }
    // UTF-8 text of the same kinds: characters GB18030 has and lacks (above
    // U+FFFF), ill-formed and cut sequences, escapes and near-misses.
    Bytes make_utf8(size_t pieces) {
        Bytes b;
        for (size_t i = 0; i < pieces; ++i) utf8_piece(b);
        if (pick(4) == 0) {
            static const std::vector<Bytes> tails = {
                {0xC3}, {0xE4}, {0xE4, 0xB8}, {0xF0, 0x9F}, {0xF0, 0x9F, 0x98}};
            const Bytes &t = tails[pick(static_cast<uint32_t>(tails.size()))];
            b.insert(b.end(), t.begin(), t.end());
        }
        return b;
    }
    // Long text in which Chinese and ASCII alternate every few characters,
    // with the odd other piece and the odd long run of Chinese, so that
    // whole blocks of the kernels engage (blocks of two-byte characters
    // only, too) and stop at every kind of character.
    Bytes make_long(size_t bytes) {
        Bytes b;
        while (b.size() < bytes) {
            const uint32_t kind = pick(11);
            switch (kind) {
            case 0: piece(b); break;
            case 1:
            case 2:
            case 3:
                for (uint32_t n = 1 + pick(12); n > 0; --n)
                    b.push_back(static_cast<unsigned char>(0x20 + pick(0x5F)));
                break;
            default:
                for (uint32_t n = 1 + pick(kind == 10 ? 150 : 20); n > 0; --n) {
                    b.push_back(lead());
                    b.push_back(pick(4) ? static_cast<unsigned char>(0xA1 + pick(0x5E)) : trail());
                }
            }
        }
        if (pick(4) == 0) truncated_tail(b);
        return b;
    }
    // Characters of every length mixed at random, as in text of rare
    // characters: mostly four-byte forms, some without a value or broken in
    // their third or fourth byte or next to the table's end, with two-byte
    // characters, stray bytes and ASCII (NUL and escape letters among it)
    // between them, so that runs of mixed characters engage and stop at
    // every kind of character.
    Bytes make_four_byte_heavy(size_t bytes) {
        static const std::vector<Bytes> edges = {{0x84, 0x31, 0xA4, 0x39},
                                                 {0x84, 0x31, 0xA5, 0x30},
                                                 {0x81, 0x30, 0x81, 0x30},
                                                 {0x80, 0x30, 0x81, 0x30},
                                                 {0xFF, 0x39, 0x81, 0x30},
                                                 {0x81, 0x30, 0x80, 0x30},
                                                 {0x81, 0x30, 0xFF, 0x30},
                                                 {0x81, 0x30, 0x7F, 0x30},
                                                 {0x81, 0x30, 0x81, 0x2F},
                                                 {0x81, 0x30, 0x81, 0x3A},
                                                 {0x82, 0x39, 0xFE, 0x41},
                                                 {0x90, 0x30, 0x81, 0x30},
                                                 {0xE3, 0x32, 0x9A, 0x35},
                                                 {0x81, 0x7F},
                                                 {0xFE, 0xFF},
                                                 {0x81, 0x3F},
                                                 {0xA1, 0x40},
                                                 {0xFE, 0xFE},
                                                 {0x80},
                                                 {0xFF}};
        Bytes b;
        while (b.size() < bytes) {
            const uint32_t r = pick(100);
            if (r < 62)
                piece(b, 5);
            else if (r < 66)
                piece(b, 6);
            else if (r < 72) {
                const Bytes &e = edges[pick(static_cast<uint32_t>(edges.size()))];
                b.insert(b.end(), e.begin(), e.end());
            } else if (r < 88)
                piece(b, 3);
            else if (r < 97)
                b.push_back(static_cast<unsigned char>(pick(4) ? 0x20 + pick(0x5F) : pick(0x80)));
            else
                piece(b, 8 + pick(4));
        }
        if (pick(4) == 0) truncated_tail(b);
        return b;
    }
    // The UTF-8 of such text: Chinese characters and ASCII alternating every
    // few characters, runs of characters whose GB18030 codes have four bytes,
    // with the odd other UTF-8 piece (ill-formed, beyond the BMP, escapes).
    Bytes make_long_utf8(size_t bytes) {
        Bytes b;
        unsigned char out[4];
        while (b.size() < bytes) {
            switch (pick(10)) {
            case 0: utf8_piece(b); break;
            case 1:
            case 2:
                for (uint32_t n = 1 + pick(12); n > 0; --n)
                    b.push_back(static_cast<unsigned char>(0x20 + pick(0x5F)));
                break;
            case 3:  // four-byte codes of the BMP: Latin, Cyrillic, Hangul
                for (uint32_t n = 1 + pick(8); n > 0; --n) {
                    static const uint32_t starts[] = {0x80, 0x400, 0xAC00, 0xE000};
                    const uint32_t u = starts[pick(4)] + pick(0x100);
                    b.insert(b.end(), out, out + utf8_store(out, u));
                }
                break;
            default:
                for (uint32_t n = 1 + pick(20); n > 0; --n)
                    b.insert(b.end(), out, out + utf8_store(out, 0x4E00 + pick(0x51A6)));
            }
        }
        return b;
    }
    uint32_t pick(uint32_t n) { return rng_.pick(n); }

private:
    void utf8_piece(Bytes &b) {
        unsigned char out[4];
        switch (pick(10)) {
        case 0:  // characters with two bytes in UTF-8
            b.insert(b.end(), out, out + utf8_store(out, 0x80 + pick(0x780)));
            break;
        case 1:
        case 2:
        case 3: {  // the BMP without surrogates, often CJK
            uint32_t u = pick(2) ? 0x4E00 + pick(0x5200) : 0x800 + pick(0xF000);
            if (u >= 0xD800 && u < 0xE000) u += 0x800;
            b.insert(b.end(), out, out + utf8_store(out, u));
            break;
        }
        case 4:  // beyond the BMP: no GB18030 code here
            b.insert(b.end(), out, out + utf8_store(out, 0x10000 + pick(0x100000)));
            break;
        case 5: {  // ill-formed
            static const std::vector<Bytes> bad = {{0x80},
                                                   {0xBF},
                                                   {0xC0, 0x80},
                                                   {0xC1, 0xBF},
                                                   {0xE0, 0x80, 0x80},
                                                   {0xED, 0xA0, 0x80},
                                                   {0xF4, 0x90, 0x80, 0x80},
                                                   {0xF5},
                                                   {0xFF},
                                                   {0xE4, 0x41},
                                                   {0xF0, 0x9F, 0x41}};
            const Bytes &x = bad[pick(static_cast<uint32_t>(bad.size()))];
            b.insert(b.end(), x.begin(), x.end());
            break;
        }
        default:  // the ASCII pieces of the GB18030 maker: runs, NUL, escapes
            piece_ascii(b);
            break;
        }
    }
    void piece_ascii(Bytes &b) {
        static const int ascii_kinds[] = {0, 1, 2, 8, 9, 10, 11, 13, 14};
        piece(b, ascii_kinds[pick(sizeof ascii_kinds / sizeof ascii_kinds[0])]);
    }
    void add(Bytes &b, std::initializer_list<int> v) {
        for (int x : v) b.push_back(static_cast<unsigned char>(x));
    }
    void add(Bytes &b, const char *s) {
        for (; *s; ++s) b.push_back(static_cast<unsigned char>(*s));
    }
    unsigned char lead() { return static_cast<unsigned char>(0x81 + pick(126)); }
    unsigned char trail() {
        unsigned t = pick(190);
        return static_cast<unsigned char>(0x40 + t + (t >= 0x3F ? 1 : 0));
    }
    unsigned char digit() { return static_cast<unsigned char>(0x30 + pick(10)); }
    char hex_digit() { return "0123456789ABCDEFabcdefG"[pick(23)]; }

    void piece(Bytes &b) { piece(b, pick(16)); }
    void piece(Bytes &b, uint32_t kind) {
        switch (kind) {
        case 0:
        case 1:  // ASCII, short run
            for (uint32_t n = 1 + pick(8); n > 0; --n)
                b.push_back(static_cast<unsigned char>(pick(128)));
            break;
        case 2:  // NUL
            b.push_back(0);
            break;
        case 3:
        case 4:  // two-byte
            add(b, {lead(), trail()});
            break;
        case 5: {  // four-byte with a value (0x81308130-0x8431A439)
            uint32_t k = pick(39420);
            add(b, {static_cast<int>(0x81 + k / 12600), static_cast<int>(0x30 + k / 1260 % 10),
                    static_cast<int>(0x81 + k / 10 % 126), static_cast<int>(0x30 + k % 10)});
            break;
        }
        case 6:  // four-byte, well formed, no value
            if (pick(2))
                add(b, {0x84, 0x31, 0xA5 + static_cast<int>(pick(0x5A)), digit()});
            else
                add(b, {0x85 + static_cast<int>(pick(0x7A)), digit(), lead(), digit()});
            break;
        case 7: {  // stray and broken sequences
            static const std::vector<Bytes> bad = {{0x80},
                                                   {0xFF},
                                                   {0x81, 0x7F},
                                                   {0x81, 0xFF},
                                                   {0x81, 0x20},
                                                   {0x81, 0x30, 0x20},
                                                   {0x81, 0x30, 0x7F},
                                                   {0x81, 0x30, 0x81, 0x3A},
                                                   {0xFE, 0x39, 0xFF, 0x30}};
            const Bytes &s = bad[pick(static_cast<uint32_t>(bad.size()))];
            b.insert(b.end(), s.begin(), s.end());
            break;
        }
        case 8:
        case 9:
        case 10: {  // an escape, or something that nearly is one
            add(b, pick(3) == 0 ? "NI--" : "IL--");
            b.push_back(static_cast<unsigned char>(hex_digit()));
            b.push_back(static_cast<unsigned char>(hex_digit()));
            break;
        }
        case 11: {  // near-misses
            static const char *const near[] = {"IL-", "IL--4", "IL--G1", "il--4a", "IIL--41",
                                               "NI-", "I",     "IL",     "IL-+41", "NIL--7E"};
            add(b, near[pick(sizeof near / sizeof near[0])]);
            break;
        }
        case 12:  // an escape prefix followed by a multibyte character
            add(b, "IL--");
            if (pick(2)) b.push_back(static_cast<unsigned char>(hex_digit()));
            add(b, {lead(), trail()});
            break;
        case 13:  // hexadecimal digits and hyphens on their own
            for (uint32_t n = 1 + pick(4); n > 0; --n)
                b.push_back(static_cast<unsigned char>("-0123456789ABCDEFL"[pick(18)]));
            break;
        default:  // ASCII words
            add(b, pick(2) ? "text " : "Line\n");
            break;
        }
    }
    void truncated_tail(Bytes &b) {
        static const std::vector<Bytes> tails = {
            {0x81}, {0x81, 0x30}, {0x81, 0x30, 0x81}, {0xFE}, {0x84, 0x31, 0xA4}};
        const Bytes &t = tails[pick(static_cast<uint32_t>(tails.size()))];
        b.insert(b.end(), t.begin(), t.end());
    }

    icvtest::Random rng_;
};

// A fixed-width source of the loops to GB18030: a form of UTF-16 or UTF-32,
// or UCS-4BE.
struct UnitForm {
    size_t unit;         // 2 or 4
    bool little_endian;  // the text's order (marked forms: as a mark announces)
    bool marked;         // UTF-16, UTF-32: a mark may start the text
    bool ucs4;           // UCS-4BE: values up to 0x7FFFFFFF
};

constexpr UnitForm kUtf16Text{2, false, true, false};
constexpr UnitForm kUtf16beText{2, false, false, false};
constexpr UnitForm kUtf16leText{2, true, false, false};
constexpr UnitForm kUtf32Text{4, false, true, false};
constexpr UnitForm kUtf32beText{4, false, false, false};
constexpr UnitForm kUtf32leText{4, true, false, false};
constexpr UnitForm kUcs4beText{4, false, false, true};

// Text of such a form, made of code points and raw units: ASCII (escapes,
// near-misses and NUL among it), Chinese with two-byte codes and full-width
// punctuation, code points with four-byte codes, those the 2022 edition
// maps otherwise, U+FEFF, U+FFFE and U+FFFF, code points beyond the BMP (no
// code in the 2000 edition), lone surrogates and values no form holds, a
// mark in either order where the form reads one, and a tail cut short.
class UnitText {
public:
    UnitText(InputMaker &rng, const UnitForm &form) : rng_(rng), form_(form) {
        little_ = form.little_endian;
        if (form.marked && rng.pick(3) != 0) {
            little_ = rng.pick(2) == 1;
            unit(0xFEFF);
        }
    }

    // `pieces` pieces of every kind; long: runs of Chinese and ASCII that
    // fill the kernels' blocks, and the odd other piece.
    Bytes make(size_t pieces, bool long_runs) {
        for (size_t i = 0; i < pieces; ++i) long_runs ? long_piece() : piece();
        if (rng_.pick(4) == 0) cut_tail();
        return bytes_;
    }

private:
    uint32_t pick(uint32_t n) { return rng_.pick(n); }
    void unit(uint32_t u) {
        for (size_t i = 0; i < form_.unit; ++i) {
            const size_t shift = 8 * (little_ ? i : form_.unit - 1 - i);
            bytes_.push_back(static_cast<unsigned char>(u >> shift));
        }
    }
    void code_point(uint32_t cp) {
        if (form_.unit == 2 && cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    void ascii(const char *s) {
        for (; *s; ++s) code_point(static_cast<unsigned char>(*s));
    }
    void chinese(uint32_t n) {
        for (; n > 0; --n) code_point(pick(8) ? 0x4E00 + pick(0x51A6) : 0xFF01 + pick(0x5E));
    }
    void piece() {
        static const uint32_t edition_moves[] = {0x1E3F, 0xE7C7, 0xFE10, 0xFE19, 0x9FB4,
                                                 0x9FBB, 0xE78D, 0xE81E, 0xE816, 0x20087};
        static const uint32_t edges[] = {0x80,   0xFF,    0x7FF,   0x800,   0xD7FF,
                                         0xE000, 0xE5E5,  0xFEFF,  0xFFFD,  0xFFFE,
                                         0xFFFF, 0x10000, 0x20000, 0x10FFFF};
        static const char *const escapes[] = {"IL--41", "NI--4a",  "IL--E5",  "IL--",  "IL-",   "I",
                                              "IL--4G", "NIL--7E", "IIL--41", "text ", "Line\n"};
        switch (pick(14)) {
        case 0:
        case 1:
            for (uint32_t n = 1 + pick(8); n > 0; --n) code_point(pick(128));
            break;
        case 2: code_point(0); break;
        case 3:
        case 4: chinese(1 + pick(6)); break;
        case 5:  // code points with four-byte codes: Latin, Cyrillic, Hangul, private use
            for (uint32_t n = 1 + pick(4); n > 0; --n) {
                static const uint32_t starts[] = {0x80, 0x400, 0xAC00, 0xE000};
                code_point(starts[pick(4)] + pick(0x100));
            }
            break;
        case 6:
            code_point(edition_moves[pick(sizeof edition_moves / sizeof edition_moves[0])]);
            break;
        case 7: code_point(edges[pick(sizeof edges / sizeof edges[0])]); break;
        case 8: code_point(0x10000 + pick(0x100000)); break;
        case 9:  // no character of the form, or none of any Unicode form
            if (form_.unit == 2 || pick(2))
                unit(0xD800 + pick(0x800));
            else if (form_.ucs4 && pick(2))
                unit(0x80000000u + pick(0x1000));
            else
                unit(0x110000 + pick(form_.ucs4 ? 0x7FEEFFFF : 0x1000));
            break;
        default: ascii(escapes[pick(sizeof escapes / sizeof escapes[0])]); break;
        }
    }
    void long_piece() {
        switch (pick(12)) {
        case 0: piece(); break;
        case 1:
        case 2:
        case 3:
            for (uint32_t n = 1 + pick(40); n > 0; --n) code_point(0x20 + pick(0x5F));
            break;
        default: chinese(1 + pick(pick(4) ? 24 : 150)); break;
        }
    }
    void cut_tail() {
        if (form_.unit == 2 && pick(2)) {
            unit(0xD800 + pick(0x400));  // a high surrogate with nothing behind it
            return;
        }
        const size_t keep = 1 + pick(static_cast<uint32_t>(form_.unit - 1));
        unit(0x4E2D);
        bytes_.resize(bytes_.size() - form_.unit + keep);
    }

    InputMaker &rng_;
    const UnitForm &form_;
    bool little_ = false;
    Bytes bytes_;
};

// Source descriptors of their own, so that each pair to GB18030 has a
// binding that converts through the slots.
const encoding_desc kSlotUtf8 = utf8_desc;
const encoding_desc kSlotUtf16 = utf16_desc;
const encoding_desc kSlotUtf16be = utf16be_desc;
const encoding_desc kSlotUtf16le = utf16le_desc;
const encoding_desc kSlotUtf32 = utf32_desc;
const encoding_desc kSlotUtf32be = utf32be_desc;
const encoding_desc kSlotUtf32le = utf32le_desc;
const encoding_desc kSlotUcs4be = ucs4be_desc;
// The same for the pairs from GB18030-2022.
const encoding_desc kSlotGb18030_2022 = gb18030_2022_desc;
// And from GBK and GB2312, which read GB18030-ish text too: its codes
// outside their sets are holes in their tables, its four-byte forms illegal.
const encoding_desc kSlotGbk = gbk_desc;
const encoding_desc kSlotGb2312 = gb2312_desc;
// A code set into itself is opened with a copy of its descriptor as the
// target; the state whose source is the original takes the loop recorded
// for the descriptor into itself, the one whose source is a copy too goes
// through the slots.
const encoding_desc kGb18030Itself = gb18030_desc;
const encoding_desc kGb2312Itself = gb2312_desc;
const encoding_desc kUtf8Itself = utf8_desc;
const encoding_desc kUtf32Itself = utf32_desc;

// A pair with a specialised loop: its descriptors, the same pair through the
// slots, the text its source reads (n picks among its kinds) and long text
// of it.
struct Pair {
    const char *name;
    const encoding_desc *from;
    const encoding_desc *slot_from;
    const encoding_desc *to;
    Bytes (*input)(InputMaker &rng, int n);
    Bytes (*long_input)(InputMaker &rng, size_t bytes, int n);
};

Bytes gb18030_input(InputMaker &rng, int n) {
    return n % 4 == 3 ? rng.make_ascii_heavy(1 + rng.pick(6)) : rng.make(1 + rng.pick(24));
}
// GB18030 text with, spliced in, codes whose value the 2022 edition changed
// and four-byte codes beyond the BMP, which only that edition maps.
Bytes with_2022_codes(InputMaker &rng, Bytes b) {
    for (uint32_t k = rng.pick(6); k > 0; --k) {
        uint32_t code;
        if (rng.pick(2)) {
            code = gb18030_2022_code_tab[rng.pick(GB18030_2022_CHANGES_TAB_LEN)].key;
        } else {  // 0x90308130 up: a first byte 0x90-0xE3, then 0x30-0x39, 0x81-0xFE, 0x30-0x39
            code = (0x90u + rng.pick(0x54)) << 24 | (0x30u + rng.pick(10)) << 16 |
                   (0x81u + rng.pick(0x7E)) << 8 | (0x30u + rng.pick(10));
        }
        Bytes piece;
        for (int shift = code > 0xFFFF ? 24 : 8; shift >= 0; shift -= 8)
            piece.push_back(static_cast<unsigned char>(code >> shift));
        const size_t at = b.empty() ? 0 : rng.pick(static_cast<uint32_t>(b.size() + 1));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
    }
    return b;
}
Bytes gb18030_2022_input(InputMaker &rng, int n) {
    return with_2022_codes(rng, gb18030_input(rng, n));
}
Bytes utf8_input(InputMaker &rng, int) { return rng.make_utf8(1 + rng.pick(24)); }
template <const UnitForm &F>
Bytes unit_input(InputMaker &rng, int) {
    return UnitText(rng, F).make(1 + rng.pick(24), false);
}

Bytes gb18030_long(InputMaker &rng, size_t bytes, int n) {
    return n % 2 ? rng.make_four_byte_heavy(bytes) : rng.make_long(bytes);
}
Bytes gb18030_2022_long(InputMaker &rng, size_t bytes, int n) {
    return with_2022_codes(rng, gb18030_long(rng, bytes, n));
}
Bytes utf8_long(InputMaker &rng, size_t bytes, int) { return rng.make_long_utf8(bytes); }
template <const UnitForm &F>
Bytes unit_long(InputMaker &rng, size_t bytes, int) {
    return UnitText(rng, F).make(1 + bytes / 40, true);
}

// clang-format off
#define UNIT_PAIRS(name, desc, slot, text) \
    {name " -> GB18030", &desc, &slot, &gb18030_desc, unit_input<text>, unit_long<text>}, \
    {name " -> GB18030-2022", &desc, &slot, &gb18030_2022_desc, unit_input<text>, unit_long<text>}
// The loops to GBK and GB2312 are those to the editions over other tables:
// each table behind UTF-8 and behind a form of each other kind of unit.
#define UNIT_PAIR(name, to_name, to, desc, slot, text) \
    {name " -> " to_name, &desc, &slot, &to, unit_input<text>, unit_long<text>}
// clang-format on

const Pair kPairs[] = {
    {"GB18030 -> UCS-4BE", &gb18030_desc, slot_gb18030_desc(), &ucs4be_desc, gb18030_input,
     gb18030_long},
    {"GB18030 -> UTF-8", &gb18030_desc, slot_gb18030_desc(), &utf8_desc, gb18030_input,
     gb18030_long},
    {"UTF-8 -> GB18030", &utf8_desc, &kSlotUtf8, &gb18030_desc, utf8_input, utf8_long},
    {"GB18030 -> UTF-16", &gb18030_desc, slot_gb18030_desc(), &utf16_desc, gb18030_input,
     gb18030_long},
    {"GB18030 -> UTF-16BE", &gb18030_desc, slot_gb18030_desc(), &utf16be_desc, gb18030_input,
     gb18030_long},
    {"GB18030 -> UTF-16LE", &gb18030_desc, slot_gb18030_desc(), &utf16le_desc, gb18030_input,
     gb18030_long},
    {"GB18030 -> UTF-32", &gb18030_desc, slot_gb18030_desc(), &utf32_desc, gb18030_input,
     gb18030_long},
    {"GB18030 -> UTF-32BE", &gb18030_desc, slot_gb18030_desc(), &utf32be_desc, gb18030_input,
     gb18030_long},
    {"GB18030 -> UTF-32LE", &gb18030_desc, slot_gb18030_desc(), &utf32le_desc, gb18030_input,
     gb18030_long},
    {"GB18030-2022 -> UTF-8", &gb18030_2022_desc, &kSlotGb18030_2022, &utf8_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UCS-4BE", &gb18030_2022_desc, &kSlotGb18030_2022, &ucs4be_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UTF-16", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UTF-16BE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16be_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UTF-16LE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16le_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UTF-32", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UTF-32BE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32be_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"GB18030-2022 -> UTF-32LE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32le_desc,
     gb18030_2022_input, gb18030_2022_long},
    {"UTF-8 -> GB18030-2022", &utf8_desc, &kSlotUtf8, &gb18030_2022_desc, utf8_input, utf8_long},
    {"GBK -> UTF-8", &gbk_desc, &kSlotGbk, &utf8_desc, gb18030_input, gb18030_long},
    {"GBK -> GB18030", &gbk_desc, &kSlotGbk, &gb18030_desc, gb18030_input, gb18030_long},
    {"GBK -> GB18030-2022", &gbk_desc, &kSlotGbk, &gb18030_2022_desc, gb18030_input, gb18030_long},
    {"GB2312 -> UTF-8", &gb2312_desc, &kSlotGb2312, &utf8_desc, gb18030_input, gb18030_long},
    {"GB2312 -> GB18030", &gb2312_desc, &kSlotGb2312, &gb18030_desc, gb18030_input, gb18030_long},
    {"GB2312 -> GB18030-2022", &gb2312_desc, &kSlotGb2312, &gb18030_2022_desc, gb18030_input,
     gb18030_long},
    {"GBK -> UTF-16", &gbk_desc, &kSlotGbk, &utf16_desc, gb18030_input, gb18030_long},
    {"GBK -> UTF-32LE", &gbk_desc, &kSlotGbk, &utf32le_desc, gb18030_input, gb18030_long},
    {"GB2312 -> UCS-4BE", &gb2312_desc, &kSlotGb2312, &ucs4be_desc, gb18030_input, gb18030_long},
    // The same loop between the other code sets of GB18030's form: each kind
    // of source table (complete, with holes) to each kind of target (an
    // edition, a code set with fewer codes).
    {"GB18030 -> GB18030-2022", &gb18030_desc, slot_gb18030_desc(), &gb18030_2022_desc,
     gb18030_input, gb18030_long},
    {"GB18030 -> GB2312", &gb18030_desc, slot_gb18030_desc(), &gb2312_desc, gb18030_input,
     gb18030_long},
    {"GB18030-2022 -> GBK", &gb18030_2022_desc, &kSlotGb18030_2022, &gbk_desc, gb18030_2022_input,
     gb18030_2022_long},
    {"GBK -> GB2312", &gbk_desc, &kSlotGbk, &gb2312_desc, gb18030_input, gb18030_long},
    {"GB2312 -> GBK", &gb2312_desc, &kSlotGb2312, &gbk_desc, gb18030_input, gb18030_long},
    {"GB18030 -> GB18030", &gb18030_desc, slot_gb18030_desc(), &kGb18030Itself, gb18030_input,
     gb18030_long},
    {"GB2312 -> GB2312", &gb2312_desc, &kSlotGb2312, &kGb2312Itself, gb18030_input, gb18030_long},
    {"UTF-8 -> GBK", &utf8_desc, &kSlotUtf8, &gbk_desc, utf8_input, utf8_long},
    {"UTF-8 -> GB2312", &utf8_desc, &kSlotUtf8, &gb2312_desc, utf8_input, utf8_long},
    UNIT_PAIRS("UTF-16", utf16_desc, kSlotUtf16, kUtf16Text),
    UNIT_PAIRS("UTF-16BE", utf16be_desc, kSlotUtf16be, kUtf16beText),
    UNIT_PAIRS("UTF-16LE", utf16le_desc, kSlotUtf16le, kUtf16leText),
    UNIT_PAIRS("UTF-32", utf32_desc, kSlotUtf32, kUtf32Text),
    UNIT_PAIRS("UTF-32BE", utf32be_desc, kSlotUtf32be, kUtf32beText),
    UNIT_PAIRS("UTF-32LE", utf32le_desc, kSlotUtf32le, kUtf32leText),
    UNIT_PAIRS("UCS-4BE", ucs4be_desc, kSlotUcs4be, kUcs4beText),
    UNIT_PAIR("UTF-16LE", "GBK", gbk_desc, utf16le_desc, kSlotUtf16le, kUtf16leText),
    UNIT_PAIR("UTF-16", "GB2312", gb2312_desc, utf16_desc, kSlotUtf16, kUtf16Text),
    UNIT_PAIR("UTF-32BE", "GB2312", gb2312_desc, utf32be_desc, kSlotUtf32be, kUtf32beText),
    UNIT_PAIR("UCS-4BE", "GBK", gbk_desc, ucs4be_desc, kSlotUcs4be, kUcs4beText),
    // The Unicode forms into each other: a reader and a writer, with the
    // marks of both sides and a form into itself.
    {"UTF-8 -> UTF-16", &utf8_desc, &kSlotUtf8, &utf16_desc, utf8_input, utf8_long},
    {"UTF-8 -> UTF-8", &utf8_desc, &kSlotUtf8, &kUtf8Itself, utf8_input, utf8_long},
    UNIT_PAIR("UTF-16", "UTF-8", utf8_desc, utf16_desc, kSlotUtf16, kUtf16Text),
    UNIT_PAIR("UTF-16BE", "UCS-4BE", ucs4be_desc, utf16be_desc, kSlotUtf16be, kUtf16beText),
    UNIT_PAIR("UTF-32", "UTF-32", kUtf32Itself, utf32_desc, kSlotUtf32, kUtf32Text),
    UNIT_PAIR("UTF-32LE", "UTF-16LE", utf16le_desc, utf32le_desc, kSlotUtf32le, kUtf32leText),
    UNIT_PAIR("UCS-4BE", "UTF-8", utf8_desc, ucs4be_desc, kSlotUcs4be, kUcs4beText),
};

// What one call did, and what the state holds after it.
struct Outcome {
    icvtest::CallResult call;
    int32_t st_errno;
    uint64_t non_id_count;
    int32_t hex_restored;
    uint64_t saved_bytes_len;
    Bytes held;  // hex_buf[0 .. hex_buf_len), 4 bytes per code

    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << o.call << ", _errno " << o.st_errno << ", non_id_count " << o.non_id_count
              << ", hex_restored " << o.hex_restored << ", saved_bytes_len " << o.saved_bytes_len
              << ", held [" << hex(o.held) << "]";
}

// One call through the engine on input[0, len); input null means a flush.
// With a level, the pair loop runs its kernels at that level.
Outcome engine_step(generic_iconv_state *st, const unsigned char *input, size_t len, size_t room,
                    std::optional<kernel_level> level = std::nullopt) {
    Outcome o{};
    if (input == nullptr)
        o.call = icvtest::engine_flush(st, room);
    else if (level)
        o.call = icvtest::engine_call_at_level(*level, st, Bytes(input, input + len), room);
    else
        o.call = icvtest::engine_call(st, Bytes(input, input + len), room);
    o.st_errno = st->_errno;
    o.non_id_count = st->non_id_count;
    o.hex_restored = st->hex_restored;
    o.saved_bytes_len = st->saved_bytes_len;
    for (size_t i = 0; i < st->hex_buf_len && i < 6; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            o.held.push_back(static_cast<unsigned char>(st->hex_buf[i] >> shift));
    return o;
}

// Output room for a call: often tight, sometimes none, sometimes ample.
size_t random_room(InputMaker &rng, size_t window) {
    switch (rng.pick(4)) {
    case 0: return rng.pick(9);
    case 1: return rng.pick(64);
    case 2: return 4 * window + rng.pick(8);
    default: return 96 * window + 8;
    }
}

/*
 * Converts `input` on both states in random windows with random output room,
 * then flushes, comparing every call.  A caller that makes no progress moves
 * on by one byte, as a tolerant host would.  Returns false at the first
 * difference.
 */
// With a level, the pair loop runs its kernels at that level.
bool run_side_by_side(const Pair &pair, const Bytes &input, uint32_t flags, bool via_iconvstr,
                      InputMaker &rng, std::optional<kernel_level> level = std::nullopt) {
    generic_iconv_state *fast = icvtest::open_state(pair.from, pair.to, flags);
    generic_iconv_state *slow = icvtest::open_state(pair.slot_from, pair.to, flags);
    fast->via_iconvstr = slow->via_iconvstr = via_iconvstr ? 1 : 0;
    bool same = true;
    size_t pos = 0;
    int stuck = 0;
    std::string trail;
    for (int calls = 0; same && pos < input.size() && calls < 400; ++calls) {
        size_t left = input.size() - pos;
        size_t window = rng.pick(3) == 0 ? left : rng.pick(static_cast<uint32_t>(left + 1));
        size_t room = random_room(rng, window);
        Outcome a = engine_step(fast, input.data() + pos, window, room, level);
        Outcome b = engine_step(slow, input.data() + pos, window, room);
        trail += "  call at " + std::to_string(pos) + ", " + std::to_string(window) +
                 " bytes, room " + std::to_string(room) + "\n";
        if (!(a == b)) {
            ADD_FAILURE() << "specialised loop:  " << a << "\nloop through slots: " << b
                          << "\ncalls:\n"
                          << trail;
            same = false;
            break;
        }
        pos += a.call.consumed;
        if (a.call.consumed == 0 && a.call.output.empty() && ++stuck >= 3) {
            pos += 1;
            stuck = 0;
        }
    }
    for (int flushes = 0; same && flushes < 8; ++flushes) {
        size_t room = rng.pick(2) ? rng.pick(40) : 256;
        Outcome a = engine_step(fast, nullptr, 0, room);
        Outcome b = engine_step(slow, nullptr, 0, room);
        if (!(a == b)) {
            ADD_FAILURE() << "flush, room " << room << "\nspecialised loop:  " << a
                          << "\nloop through slots: " << b << "\ncalls:\n"
                          << trail;
            same = false;
        }
        if (a.call.result != icvtest::kFail) break;
    }
    icvtest::close_state(fast);
    icvtest::close_state(slow);
    return same;
}

void every_flag_combination(bool via_iconvstr, uint32_t seed,
                            std::optional<kernel_level> level = std::nullopt) {
    for (const Pair &pair : kPairs) {
        InputMaker rng(seed);
        for (uint32_t c = 0; c < kFlagCombinations; ++c) {
            uint32_t flags = flags_of(c);
            for (int n = 0; n < 12; ++n) {
                Bytes input = pair.input(rng, n);
                if (!run_side_by_side(pair, input, flags, via_iconvstr, rng, level)) {
                    ADD_FAILURE() << pair.name << ", flags 0x" << std::hex << flags << std::dec
                                  << ", via_iconvstr " << via_iconvstr << ", input [" << hex(input)
                                  << "]";
                    return;
                }
            }
        }
    }
}

// The code-set library converts through the loops of the registry's rows:
// every loop the project carries is there, but those of the two
// self-contained modules.
TEST(FastPathSelection, EveryLoopOutsideTheSelfContainedModulesIsInTheRegistry) {
    std::set<const pair_loop *> registered;
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops)            \
    for (const pair_loop *loop : std::initializer_list<const pair_loop *>{pair_loops}) \
        registered.insert(loop);
#define ICV_PAIR_LOOPS(...) __VA_ARGS__
#include "codesets/codesets.def"
    for (const pair_loop *loop : icvfuzz::kAllPairLoops) {
        if (loop == &gb18030_to_ucs4be_loop || loop == &ucs4be_to_gb18030_loop) continue;
        EXPECT_EQ(registered.count(loop), 1u)
            << "a loop from " << loop->from_enc << " to " << loop->to_enc
            << " is missing from codesets/codesets.def";
    }
}

// Each pair's own descriptors find its loop; the copies of their sources do not.
TEST(FastPathSelection, EachPairWithALoopFindsItThroughItsOwnDescriptorsOnly) {
    for (const Pair &pair : kPairs) {
        SCOPED_TRACE(pair.name);
        generic_iconv_state *fast = icvtest::open_state(pair.from, pair.to);
        generic_iconv_state *slow = icvtest::open_state(pair.slot_from, pair.to);
        EXPECT_NE(generic_iconv_pair_loop_for(fast), nullptr);
        EXPECT_EQ(generic_iconv_pair_loop_for(slow), nullptr);
        icvtest::close_state(fast);
        icvtest::close_state(slow);
    }
}

TEST(FastPathSelection, TheModulePairRunsTheSpecialisedLoopAndACopyDoesNot) {
    const unsigned char text[] = {'A', 0xB0, 0xA1};
    for (const encoding_desc *from : {&gb18030_desc, slot_gb18030_desc()}) {
        generic_iconv_state *st = icvtest::open_state(from, &ucs4be_desc);
        const unsigned char *in = text;
        size_t in_left = sizeof text;
        unsigned char out[16];
        unsigned char *op = out;
        size_t out_left = sizeof out;
        const pair_loop *loop = generic_iconv_pair_loop_for(st);
        EXPECT_EQ(loop != nullptr, from == &gb18030_desc);
        if (loop != nullptr) {
            size_t result = loop->convert(st, &in, &in_left, &op, &out_left);
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(in_left, 0u);
            EXPECT_EQ(out_left, 8u);
        }
        icvtest::close_state(st);
    }
    size_t before = icvtest::slot_gb18030_reads();
    generic_iconv_state *st = icvtest::open_state(slot_gb18030_desc(), &ucs4be_desc);
    Outcome o = engine_step(st, text, sizeof text, 16);
    EXPECT_EQ(hex(o.call.output), "00 00 00 41 00 00 55 4A");
    EXPECT_GT(icvtest::slot_gb18030_reads(), before) << "the copy's reader was not called";
    icvtest::close_state(st);
}

// The loop a record converts with is its loop at the best level that this CPU
// runs among those it was built for: the one chosen when the image was loaded.
TEST(FastPathSelection, EachPairLoopConvertsAtTheBestLevelThisCpuRuns) {
    for (const pair_loop *loop : icvfuzz::kAllPairLoops) {
        ASSERT_NE(loop->at_level[KERNEL_SCALAR], nullptr);
        pair_loop_func best = nullptr;
        for (kernel_level level : icvtest::supported_levels())
            if (loop->at_level[level] != nullptr) best = loop->at_level[level];
        EXPECT_EQ(loop->convert, best);
        for (int level = 0; level < KERNEL_LEVEL_COUNT; ++level) {
            const bool built = kernel_level_built(static_cast<kernel_level>(level));
            EXPECT_TRUE(built || loop->at_level[level] == nullptr) << "level " << level;
        }
    }
}

// A behaviour bit that plain runs are not known to be exact under sends the
// module's own descriptors through the slots; the bits that have no effect
// give the same results there.
TEST(FastPathSelection, ABitOutsideTheAllowListTakesTheLoopThroughTheSlots) {
    constexpr uint32_t kUnlisted[] = {0x0004, 0x0080, 0x8000, 0x80000000u};
    InputMaker rng(0xF00D0004);
    for (uint32_t bit : kUnlisted) {
        ASSERT_EQ(bit & PLAIN_RUN_EXACT_FLAGS, 0u);
        for (int n = 0; n < 50; ++n) {
            uint32_t flags = flags_of(rng.pick(kFlagCombinations));
            generic_iconv_state *fast = icvtest::open_state(&gb18030_desc, &ucs4be_desc, flags);
            generic_iconv_state *slow =
                icvtest::open_state(&gb18030_desc, &ucs4be_desc, flags | bit);
            EXPECT_NE(generic_iconv_pair_loop_for(fast), nullptr);
            EXPECT_EQ(generic_iconv_pair_loop_for(slow), nullptr) << "bit 0x" << std::hex << bit;
            Bytes input = rng.make(1 + rng.pick(40));
            size_t room = 96 * input.size() + 8;
            Outcome a = engine_step(fast, input.data(), input.size(), room);
            Outcome b = engine_step(slow, input.data(), input.size(), room);
            icvtest::close_state(fast);
            icvtest::close_state(slow);
            ASSERT_TRUE(a == b) << "bit 0x" << std::hex << bit << ", flags 0x" << flags << std::dec
                                << ", input [" << hex(input) << "]\nspecialised loop:  " << a
                                << "\nloop through slots: " << b;
        }
    }
}

TEST(FastPathDifferential, EveryFlagCombinationInRandomChunks) {
    every_flag_combination(false, 0xF00D0001);
}

TEST(FastPathDifferential, EveryFlagCombinationInOneShotMode) {
    every_flag_combination(true, 0xF00D0002);
}

// Whole inputs in one call with ample room, over many seeds: the plain case a
// host hits most, and where the ASCII runs are converted many at a time.
TEST(FastPathDifferential, WholeInputsInOneCall) {
    for (const Pair &pair : kPairs) {
        InputMaker rng(0xF00D0003);
        for (int n = 0; n < 3000; ++n) {
            Bytes input = pair.from != &gb18030_desc ? pair.input(rng, n)
                          : n % 2                    ? rng.make_ascii_heavy(1 + rng.pick(12))
                                                     : rng.make(1 + rng.pick(60));
            uint32_t flags = n % 3 == 0 ? 0 : flags_of(rng.pick(kFlagCombinations));
            generic_iconv_state *fast = icvtest::open_state(pair.from, pair.to, flags);
            generic_iconv_state *slow = icvtest::open_state(pair.slot_from, pair.to, flags);
            size_t room = 96 * input.size() + 8;
            Outcome a = engine_step(fast, input.data(), input.size(), room);
            Outcome b = engine_step(slow, input.data(), input.size(), room);
            icvtest::close_state(fast);
            icvtest::close_state(slow);
            ASSERT_TRUE(a == b) << pair.name << ", flags 0x" << std::hex << flags << std::dec
                                << ", input [" << hex(input) << "]\nspecialised loop:  " << a
                                << "\nloop through slots: " << b;
        }
    }
}

// Long text through the pairs to and from UTF-8, whose kernels take eight
// characters at a time and stop at every kind of character: under every flag
// combination in random chunks, and in one call with ample or short room.
TEST(FastPathDifferential, LongTextOfTheUtf8PairsInChunksAndInOneCall) {
    for (const Pair *pair : {&kPairs[1], &kPairs[2]}) {
        InputMaker rng(0xF00D0005);
        auto long_input = [&](size_t bytes) {
            return pair->from == &utf8_desc ? rng.make_long_utf8(bytes) : rng.make_long(bytes);
        };
        for (uint32_t c = 0; c < kFlagCombinations; ++c) {
            const uint32_t flags = flags_of(c);
            const bool via_iconvstr = c % 5 == 0;
            Bytes input = long_input(64 + rng.pick(600));
            if (!run_side_by_side(*pair, input, flags, via_iconvstr, rng)) {
                ADD_FAILURE() << pair->name << ", flags 0x" << std::hex << flags << std::dec
                              << ", via_iconvstr " << via_iconvstr << ", input [" << hex(input)
                              << "]";
                return;
            }
        }
        for (int n = 0; n < 600; ++n) {
            Bytes input = long_input(64 + rng.pick(2000));
            uint32_t flags = n % 3 == 0 ? 0 : flags_of(rng.pick(kFlagCombinations));
            generic_iconv_state *fast = icvtest::open_state(pair->from, pair->to, flags);
            generic_iconv_state *slow = icvtest::open_state(pair->slot_from, pair->to, flags);
            size_t room = n % 2 ? 96 * input.size() + 8 : rng.pick(4 * (uint32_t)input.size());
            Outcome a = engine_step(fast, input.data(), input.size(), room);
            Outcome b = engine_step(slow, input.data(), input.size(), room);
            icvtest::close_state(fast);
            icvtest::close_state(slow);
            ASSERT_TRUE(a == b) << pair->name << ", flags 0x" << std::hex << flags << std::dec
                                << ", room " << room << ", input [" << hex(input)
                                << "]\nspecialised loop:  " << a << "\nloop through slots: " << b;
        }
    }
}

// The loop through the slots keeps no memo of mappings below 4 KiB of input
// in a call, and a larger one from 64 KiB on: text just below and at each
// size, in one call with ample or short room and in random chunks, without
// flags and under random ones.
TEST(FastPathDifferential, TextAroundEachMemoSizeOfTheLoopThroughTheSlots) {
    InputMaker rng(0xF00D0006);
    for (const Pair *pair : {&kPairs[0], &kPairs[1], &kPairs[3]}) {
        for (size_t bytes : {255u, 4095u, 4096u, 65535u, 65536u}) {
            for (int n = 0; n < 8; ++n) {
                const uint32_t flags = n == 0 ? 0 : flags_of(rng.pick(kFlagCombinations));
                Bytes input = pair->long_input(rng, bytes, n);
                input.resize(bytes, 0x41);
                const bool via_iconvstr = n % 4 == 3;
                if (!run_side_by_side(*pair, input, flags, via_iconvstr, rng)) {
                    ADD_FAILURE() << pair->name << ", " << bytes << " bytes, flags 0x" << std::hex
                                  << flags << std::dec << ", via_iconvstr " << via_iconvstr;
                    return;
                }
                for (size_t room : {96 * bytes + 8, (size_t)rng.pick(4 * (uint32_t)bytes)}) {
                    generic_iconv_state *fast = icvtest::open_state(pair->from, pair->to, flags);
                    generic_iconv_state *slow =
                        icvtest::open_state(pair->slot_from, pair->to, flags);
                    Outcome a = engine_step(fast, input.data(), input.size(), room);
                    Outcome b = engine_step(slow, input.data(), input.size(), room);
                    icvtest::close_state(fast);
                    icvtest::close_state(slow);
                    ASSERT_TRUE(a == b)
                        << pair->name << ", " << bytes << " bytes, flags 0x" << std::hex << flags
                        << std::dec << ", room " << room << "\nspecialised loop:  " << a
                        << "\nloop through slots: " << b;
                }
            }
        }
    }
}

// The same comparisons with the pair loop's kernels forced to each level
// this CPU runs, and on long text (for GB18030 sources mixed text and
// four-byte-heavy text), whose blocks and runs the short inputs above rarely
// fill.

class FastPathAtLevel : public ::testing::TestWithParam<kernel_level> {};

TEST_P(FastPathAtLevel, EveryFlagCombinationInRandomChunks) {
    every_flag_combination(false, 0xF00D0101, GetParam());
}

TEST_P(FastPathAtLevel, EveryFlagCombinationInOneShotMode) {
    every_flag_combination(true, 0xF00D0102, GetParam());
}

TEST_P(FastPathAtLevel, LongMixedTextUnderEveryFlagCombinationInRandomChunks) {
    InputMaker rng(0xF00D0103);
    for (const Pair &each : kPairs) {
        const Pair *pair = &each;
        for (int make = 0; make < 2; ++make) {
            for (uint32_t c = 0; c < kFlagCombinations; ++c) {
                const uint32_t flags = flags_of(c);
                const bool via_iconvstr = c % 5 == 0;
                Bytes input = pair->long_input(rng, 64 + rng.pick(600), make);
                if (!run_side_by_side(*pair, input, flags, via_iconvstr, rng, GetParam())) {
                    ADD_FAILURE() << pair->name << ", flags 0x" << std::hex << flags << std::dec
                                  << ", via_iconvstr " << via_iconvstr << ", input [" << hex(input)
                                  << "]";
                    return;
                }
            }
        }
    }
}

TEST_P(FastPathAtLevel, LongMixedTextInOneCall) {
    InputMaker rng(0xF00D0104);
    for (const Pair &each : kPairs) {
        const Pair *pair = &each;
        for (int n = 0; n < 2 * 600; ++n) {
            Bytes input = pair->long_input(rng, 64 + rng.pick(2000), n);
            uint32_t flags = n % 3 == 0 ? 0 : flags_of(rng.pick(kFlagCombinations));
            generic_iconv_state *fast = icvtest::open_state(pair->from, pair->to, flags);
            generic_iconv_state *slow = icvtest::open_state(pair->slot_from, pair->to, flags);
            size_t room = n % 2 ? 96 * input.size() + 8 : rng.pick(4 * (uint32_t)input.size());
            Outcome a = engine_step(fast, input.data(), input.size(), room, GetParam());
            Outcome b = engine_step(slow, input.data(), input.size(), room);
            icvtest::close_state(fast);
            icvtest::close_state(slow);
            ASSERT_TRUE(a == b) << pair->name << ", flags 0x" << std::hex << flags << std::dec
                                << ", room " << room << ", input [" << hex(input)
                                << "]\nspecialised loop:  " << a << "\nloop through slots: " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevelOfThisCpu, FastPathAtLevel,
                         ::testing::ValuesIn(icvtest::supported_levels()),
                         [](const ::testing::TestParamInfo<kernel_level> &p) {
                             return icvtest::level_name(p.param);
                         });

}  // namespace
