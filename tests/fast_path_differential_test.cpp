// Each pair with a loop specialised for it (the one loop template with the
// encoding functions inlined: GB18030 -> UCS-4BE, GB18030 -> UTF-8,
// UTF-8 -> GB18030 and GB18030 -> the UTF-16 and UTF-32 forms).  These tests drive two engine states side by side on
// random inputs, one bound to the pair's own descriptors (the specialised
// loop) and one bound to a copy of the source descriptor (the loop through
// the descriptor slots), and require the same results, errno, counts,
// stopping points, held state and output bytes after every call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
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

constexpr uint32_t kFlagBits[] = {
    FLAG_SKIP_NUL,       FLAG_ILLEGAL_REPLACE,    FLAG_ILLEGAL_DISCARD,
    FLAG_ILLEGAL_HEX,    FLAG_RESTORE_ILLEGAL_HEX, FLAG_NON_ID_DISCARD,
    FLAG_NON_ID_HEX,     FLAG_RESTORE_NON_ID_HEX, FLAG_TRANSLITERATE};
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
            for (size_t j = 0; j < run; ++j) b.push_back(static_cast<unsigned char>(0x20 + pick(0x5F)));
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
            static const std::vector<Bytes> tails = {{0xC3}, {0xE4}, {0xE4, 0xB8}, {0xF0, 0x9F}, {0xF0, 0x9F, 0x98}};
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
        static const std::vector<Bytes> edges = {
            {0x84, 0x31, 0xA4, 0x39}, {0x84, 0x31, 0xA5, 0x30}, {0x81, 0x30, 0x81, 0x30},
            {0x80, 0x30, 0x81, 0x30}, {0xFF, 0x39, 0x81, 0x30}, {0x81, 0x30, 0x80, 0x30},
            {0x81, 0x30, 0xFF, 0x30}, {0x81, 0x30, 0x7F, 0x30}, {0x81, 0x30, 0x81, 0x2F},
            {0x81, 0x30, 0x81, 0x3A}, {0x82, 0x39, 0xFE, 0x41}, {0x90, 0x30, 0x81, 0x30},
            {0xE3, 0x32, 0x9A, 0x35}, {0x81, 0x7F}, {0xFE, 0xFF}, {0x81, 0x3F}, {0xA1, 0x40},
            {0xFE, 0xFE}, {0x80}, {0xFF}};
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
            case 3: // four-byte codes of the BMP: Latin, Cyrillic, Hangul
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
        case 0: // characters with two bytes in UTF-8
            b.insert(b.end(), out, out + utf8_store(out, 0x80 + pick(0x780)));
            break;
        case 1:
        case 2:
        case 3: { // the BMP without surrogates, often CJK
            uint32_t u = pick(2) ? 0x4E00 + pick(0x5200) : 0x800 + pick(0xF000);
            if (u >= 0xD800 && u < 0xE000) u += 0x800;
            b.insert(b.end(), out, out + utf8_store(out, u));
            break;
        }
        case 4: // beyond the BMP: no GB18030 code here
            b.insert(b.end(), out, out + utf8_store(out, 0x10000 + pick(0x100000)));
            break;
        case 5: { // ill-formed
            static const std::vector<Bytes> bad = {
                {0x80}, {0xBF}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x80, 0x80}, {0xED, 0xA0, 0x80},
                {0xF4, 0x90, 0x80, 0x80}, {0xF5}, {0xFF}, {0xE4, 0x41}, {0xF0, 0x9F, 0x41}};
            const Bytes &x = bad[pick(static_cast<uint32_t>(bad.size()))];
            b.insert(b.end(), x.begin(), x.end());
            break;
        }
        default: // the ASCII pieces of the GB18030 maker: runs, NUL, escapes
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

    void piece(Bytes &b) { piece(b, pick(17)); }
    void piece(Bytes &b, uint32_t kind) {
        switch (kind) {
        case 0:
        case 1: // ASCII, short run
            for (uint32_t n = 1 + pick(8); n > 0; --n) b.push_back(static_cast<unsigned char>(pick(128)));
            break;
        case 2: // NUL
            b.push_back(0);
            break;
        case 3:
        case 4: // two-byte
            add(b, {lead(), trail()});
            break;
        case 5: { // four-byte with a value (0x81308130-0x8431A439)
            uint32_t k = pick(39420);
            add(b, {static_cast<int>(0x81 + k / 12600), static_cast<int>(0x30 + k / 1260 % 10),
                    static_cast<int>(0x81 + k / 10 % 126), static_cast<int>(0x30 + k % 10)});
            break;
        }
        case 6: // four-byte, well formed, no value
            if (pick(2))
                add(b, {0x84, 0x31, 0xA5 + static_cast<int>(pick(0x5A)), digit()});
            else
                add(b, {0x85 + static_cast<int>(pick(0x7A)), digit(), lead(), digit()});
            break;
        case 7: { // stray and broken sequences
            static const std::vector<Bytes> bad = {
                {0x80}, {0xFF}, {0x81, 0x7F}, {0x81, 0xFF}, {0x81, 0x20}, {0x81, 0x30, 0x20},
                {0x81, 0x30, 0x7F}, {0x81, 0x30, 0x81, 0x3A}, {0xFE, 0x39, 0xFF, 0x30}};
            const Bytes &s = bad[pick(static_cast<uint32_t>(bad.size()))];
            b.insert(b.end(), s.begin(), s.end());
            break;
        }
        case 8:
        case 9:
        case 10: { // an escape, or something that nearly is one
            add(b, pick(3) == 0 ? "NI--" : "IL--");
            b.push_back(static_cast<unsigned char>(hex_digit()));
            b.push_back(static_cast<unsigned char>(hex_digit()));
            break;
        }
        case 11: { // near-misses
            static const char *const near[] = {"IL-", "IL--4", "IL--G1", "il--4a", "IIL--41",
                                               "NI-", "I",     "IL",     "IL-+41", "NIL--7E"};
            add(b, near[pick(sizeof near / sizeof near[0])]);
            break;
        }
        case 12: // an escape prefix followed by a multibyte character
            add(b, "IL--");
            if (pick(2)) b.push_back(static_cast<unsigned char>(hex_digit()));
            add(b, {lead(), trail()});
            break;
        case 16: { // a code whose value the 2022 edition changed
            const uint32_t code = gb18030_2022_code_tab[pick(GB18030_2022_CHANGES_TAB_LEN)].key;
            for (int shift = code > 0xFFFF ? 24 : 8; shift >= 0; shift -= 8)
                b.push_back(static_cast<unsigned char>(code >> shift));
            break;
        }
        case 13: // hexadecimal digits and hyphens on their own
            for (uint32_t n = 1 + pick(4); n > 0; --n) b.push_back(static_cast<unsigned char>("-0123456789ABCDEFL"[pick(18)]));
            break;
        default: // ASCII words
            add(b, pick(2) ? "text " : "Line\n");
            break;
        }
    }
    void truncated_tail(Bytes &b) {
        static const std::vector<Bytes> tails = {{0x81}, {0x81, 0x30}, {0x81, 0x30, 0x81},
                                                 {0xFE}, {0x84, 0x31, 0xA4}};
        const Bytes &t = tails[pick(static_cast<uint32_t>(tails.size()))];
        b.insert(b.end(), t.begin(), t.end());
    }

    icvtest::Random rng_;
};

// A source descriptor of its own, so that UTF-8 -> GB18030 has a binding
// that converts through the slots; the same for GB18030-2022.
const encoding_desc kSlotUtf8 = utf8_desc;
const encoding_desc kSlotGb18030_2022 = gb18030_2022_desc;

// A pair with a specialised loop: its descriptors, the same pair through the
// slots, and the text its source reads.
struct Pair {
    const char *name;
    const encoding_desc *from;
    const encoding_desc *slot_from;
    const encoding_desc *to;
    Bytes (*input)(InputMaker &rng, int n);
};

Bytes gb18030_input(InputMaker &rng, int n) {
    return n % 4 == 3 ? rng.make_ascii_heavy(1 + rng.pick(6)) : rng.make(1 + rng.pick(24));
}
Bytes utf8_input(InputMaker &rng, int) { return rng.make_utf8(1 + rng.pick(24)); }

// Text in a fixed-width or UTF-16 form: code points of every kind the
// readers and both editions' mappings tell apart (ASCII with the escapes and
// NUL, CJK, the rest of the BMP, the code points the 2022 edition moved,
// beyond the BMP, and what the readers refuse), in the form's units, with
// now and then a unit cut short at the end.
enum class Form { ucs4be, utf16be, utf16le, utf32be, utf32le, utf16, utf32 };

Bytes form_text(InputMaker &rng, Form form) {
    // The forms with a mark: a big-endian or little-endian mark, or none
    // (big-endian), then the text in that order.
    if (form == Form::utf16 || form == Form::utf32) {
        const bool sixteen = form == Form::utf16;
        const uint32_t mark = rng.pick(3);
        const Form order = mark == 1 ? (sixteen ? Form::utf16le : Form::utf32le)
                                     : (sixteen ? Form::utf16be : Form::utf32be);
        Bytes b;
        if (mark != 2) {
            const Bytes bom = sixteen ? Bytes{0xFE, 0xFF} : Bytes{0x00, 0x00, 0xFE, 0xFF};
            b = mark == 0 ? bom : Bytes(bom.rbegin(), bom.rend());
        }
        const Bytes text = form_text(rng, order);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    }
    std::vector<uint32_t> code_points;
    const uint32_t count = 1 + rng.pick(40);
    for (uint32_t i = 0; i < count; ++i) {
        switch (rng.pick(12)) {
        case 0:
        case 1: { // ASCII runs and escapes, from the UTF-8 maker's ASCII pieces
            for (unsigned char c : rng.make_utf8(1))
                if (c < 0x80) code_points.push_back(c);
            break;
        }
        case 2:
        case 3:
        case 4: code_points.push_back(0x4E00 + rng.pick(0x51A6)); break;
        case 5: code_points.push_back(0x80 + rng.pick(0xD800 - 0x80)); break;
        case 6: code_points.push_back(0xE000 + rng.pick(0x2000)); break;
        case 7:
            code_points.push_back(gb18030_2022_unicode_tab[rng.pick(GB18030_2022_CHANGES_TAB_LEN)].key);
            break;
        case 8: code_points.push_back(0x10000 + rng.pick(0x100000)); break;
        case 9: { // what some reader refuses, or reads as no character
            static const uint32_t odd[] = {0xFEFF, 0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00,
                                           0xDFFF, 0x110000, 0x7FFFFFFF, 0x80000000u};
            code_points.push_back(odd[rng.pick(sizeof odd / sizeof odd[0])]);
            break;
        }
        case 10: code_points.push_back(0); break;
        default: code_points.push_back(0x20 + rng.pick(0x5F)); break;
        }
    }
    Bytes b;
    auto unit16 = [&](uint32_t u, bool be) {
        b.push_back(static_cast<unsigned char>(be ? u >> 8 : u));
        b.push_back(static_cast<unsigned char>(be ? u : u >> 8));
    };
    for (uint32_t u : code_points) {
        switch (form) {
        case Form::ucs4be:
        case Form::utf32be:
        case Form::utf32le:
            for (int i = 0; i < 4; ++i) {
                const int shift = form == Form::utf32le ? 8 * i : 24 - 8 * i;
                b.push_back(static_cast<unsigned char>(u >> shift));
            }
            break;
        case Form::utf16be:
        case Form::utf16le: {
            const bool be = form == Form::utf16be;
            if (u >= 0x10000 && u <= 0x10FFFF) {
                unit16(0xD800 + ((u - 0x10000) >> 10), be);
                unit16(0xDC00 + (u & 0x3FF), be);
            } else {
                unit16(u & 0xFFFF, be); // beyond U+10FFFF: some other unit
            }
            break;
        }
        case Form::utf16:
        case Form::utf32: break; // taken apart above
        }
    }
    if (!b.empty() && rng.pick(5) == 0) b.resize(b.size() - 1 - rng.pick(std::min<size_t>(b.size(), 3)));
    return b;
}

template <Form F>
Bytes form_input(InputMaker &rng, int) { return form_text(rng, F); }

const encoding_desc kSlotUcs4be = ucs4be_desc;
const encoding_desc kSlotUtf16be = utf16be_desc;
const encoding_desc kSlotUtf16le = utf16le_desc;
const encoding_desc kSlotUtf32be = utf32be_desc;
const encoding_desc kSlotUtf32le = utf32le_desc;
const encoding_desc kSlotUtf16 = utf16_desc;
const encoding_desc kSlotUtf32 = utf32_desc;

const Pair kPairs[] = {
    {"GB18030 -> UCS-4BE", &gb18030_desc, slot_gb18030_desc(), &ucs4be_desc, gb18030_input},
    {"GB18030 -> UTF-8", &gb18030_desc, slot_gb18030_desc(), &utf8_desc, gb18030_input},
    {"UTF-8 -> GB18030", &utf8_desc, &kSlotUtf8, &gb18030_desc, utf8_input},
    {"GB18030 -> UTF-16", &gb18030_desc, slot_gb18030_desc(), &utf16_desc, gb18030_input},
    {"GB18030 -> UTF-16BE", &gb18030_desc, slot_gb18030_desc(), &utf16be_desc, gb18030_input},
    {"GB18030 -> UTF-16LE", &gb18030_desc, slot_gb18030_desc(), &utf16le_desc, gb18030_input},
    {"GB18030 -> UTF-32", &gb18030_desc, slot_gb18030_desc(), &utf32_desc, gb18030_input},
    {"GB18030 -> UTF-32BE", &gb18030_desc, slot_gb18030_desc(), &utf32be_desc, gb18030_input},
    {"GB18030 -> UTF-32LE", &gb18030_desc, slot_gb18030_desc(), &utf32le_desc, gb18030_input},
    {"GB18030-2022 -> UTF-8", &gb18030_2022_desc, &kSlotGb18030_2022, &utf8_desc, gb18030_input},
    {"GB18030-2022 -> UCS-4BE", &gb18030_2022_desc, &kSlotGb18030_2022, &ucs4be_desc,
     gb18030_input},
    {"GB18030-2022 -> UTF-16", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16_desc,
     gb18030_input},
    {"GB18030-2022 -> UTF-16BE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16be_desc,
     gb18030_input},
    {"GB18030-2022 -> UTF-16LE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16le_desc,
     gb18030_input},
    {"GB18030-2022 -> UTF-32", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32_desc,
     gb18030_input},
    {"GB18030-2022 -> UTF-32BE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32be_desc,
     gb18030_input},
    {"GB18030-2022 -> UTF-32LE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32le_desc,
     gb18030_input},
    {"UCS-4BE -> GB18030", &ucs4be_desc, &kSlotUcs4be, &gb18030_desc, form_input<Form::ucs4be>},
    {"UTF-16BE -> GB18030", &utf16be_desc, &kSlotUtf16be, &gb18030_desc,
     form_input<Form::utf16be>},
    {"UTF-16LE -> GB18030", &utf16le_desc, &kSlotUtf16le, &gb18030_desc,
     form_input<Form::utf16le>},
    {"UTF-32BE -> GB18030", &utf32be_desc, &kSlotUtf32be, &gb18030_desc,
     form_input<Form::utf32be>},
    {"UTF-32LE -> GB18030", &utf32le_desc, &kSlotUtf32le, &gb18030_desc,
     form_input<Form::utf32le>},
    {"UCS-4BE -> GB18030-2022", &ucs4be_desc, &kSlotUcs4be, &gb18030_2022_desc,
     form_input<Form::ucs4be>},
    {"UTF-8 -> GB18030-2022", &utf8_desc, &kSlotUtf8, &gb18030_2022_desc, utf8_input},
    {"UTF-16BE -> GB18030-2022", &utf16be_desc, &kSlotUtf16be, &gb18030_2022_desc,
     form_input<Form::utf16be>},
    {"UTF-16LE -> GB18030-2022", &utf16le_desc, &kSlotUtf16le, &gb18030_2022_desc,
     form_input<Form::utf16le>},
    {"UTF-32BE -> GB18030-2022", &utf32be_desc, &kSlotUtf32be, &gb18030_2022_desc,
     form_input<Form::utf32be>},
    {"UTF-32LE -> GB18030-2022", &utf32le_desc, &kSlotUtf32le, &gb18030_2022_desc,
     form_input<Form::utf32le>},
    {"UTF-16 -> GB18030", &utf16_desc, &kSlotUtf16, &gb18030_desc, form_input<Form::utf16>},
    {"UTF-32 -> GB18030", &utf32_desc, &kSlotUtf32, &gb18030_desc, form_input<Form::utf32>},
    {"UTF-16 -> GB18030-2022", &utf16_desc, &kSlotUtf16, &gb18030_2022_desc,
     form_input<Form::utf16>},
    {"UTF-32 -> GB18030-2022", &utf32_desc, &kSlotUtf32, &gb18030_2022_desc,
     form_input<Form::utf32>},
};

// What one call did, and what the state holds after it.
struct Outcome {
    icvtest::CallResult call;
    int32_t st_errno;
    uint64_t non_id_count;
    int32_t hex_restored;
    uint64_t saved_bytes_len;
    Bytes held; // hex_buf[0 .. hex_buf_len), 4 bytes per code

    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << o.call << ", _errno " << o.st_errno << ", non_id_count " << o.non_id_count << ", hex_restored "
              << o.hex_restored << ", saved_bytes_len " << o.saved_bytes_len << ", held [" << hex(o.held) << "]";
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
            ADD_FAILURE() << "specialised loop:  " << a << "\nloop through slots: "
                          << b << "\ncalls:\n" << trail;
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
                          << "\nloop through slots: " << b << "\ncalls:\n" << trail;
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
                                  << ", via_iconvstr " << via_iconvstr << ", input [" << hex(input) << "]";
                    return;
                }
            }
        }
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
            ASSERT_TRUE(a == b) << "bit 0x" << std::hex << bit << ", flags 0x" << flags
                                << std::dec << ", input [" << hex(input)
                                << "]\nspecialised loop:  " << a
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
        const bool from_gb18030 = pair.from == &gb18030_desc || pair.from == &gb18030_2022_desc;
        Bytes input = pair.from == &utf8_desc ? rng.make_utf8(1 + rng.pick(60))
                      : !from_gb18030         ? pair.input(rng, n)
                      : n % 2                 ? rng.make_ascii_heavy(1 + rng.pick(12))
                                              : rng.make(1 + rng.pick(60));
        uint32_t flags = n % 3 == 0 ? 0 : flags_of(rng.pick(kFlagCombinations));
        generic_iconv_state *fast = icvtest::open_state(pair.from, pair.to, flags);
        generic_iconv_state *slow = icvtest::open_state(pair.slot_from, pair.to, flags);
        size_t room = 96 * input.size() + 8;
        Outcome a = engine_step(fast, input.data(), input.size(), room);
        Outcome b = engine_step(slow, input.data(), input.size(), room);
        icvtest::close_state(fast);
        icvtest::close_state(slow);
        ASSERT_TRUE(a == b) << pair.name << ", flags 0x" << std::hex << flags << std::dec << ", input ["
                        << hex(input) << "]\nspecialised loop:  " << a
                        << "\nloop through slots: " << b;
    }
  }
}

// Long text through the pairs to and from UTF-8, whose kernels take eight
// characters at a time and stop at every kind of character: under every flag
// combination in random chunks, and in one call with ample or short room.
TEST(FastPathDifferential, LongTextOfTheUtf8PairsInChunksAndInOneCall) {
    for (const Pair *pair : {&kPairs[1], &kPairs[2], &kPairs[9]}) {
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
        // Calls of several KiB, in which the loop through the slots
        // remembers the mappings of the characters it has seen.
        for (uint32_t c = 0; c < kFlagCombinations; c += 7) {
            Bytes input = long_input(4096 + rng.pick(12000));
            if (!run_side_by_side(*pair, input, flags_of(c), c % 5 == 0, rng)) {
                ADD_FAILURE() << pair->name << ", flags 0x" << std::hex << flags_of(c);
                return;
            }
        }
    }
}

// The same comparisons with the pair loop's kernels forced to each level
// this CPU runs, and on long mixed text and long four-byte-heavy text, whose
// blocks and runs the short inputs above rarely fill.
// Long text of the pair's source: for GB18030, mixed text (kind 0) or
// four-byte-heavy text (kind 1).
Bytes long_text(const Pair &pair, InputMaker &rng, int kind, size_t bytes) {
    if (pair.from == &utf8_desc) return rng.make_long_utf8(bytes);
    if (pair.from != &gb18030_desc && pair.from != &gb18030_2022_desc) {
        // A fixed-width or UTF-16 form: its pieces one behind the other.
        Bytes b;
        while (b.size() < bytes) {
            const Bytes piece = pair.input(rng, 0);
            b.insert(b.end(), piece.begin(), piece.end());
        }
        return b;
    }
    return kind == 0 ? rng.make_long(bytes) : rng.make_four_byte_heavy(bytes);
}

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
        for (int kind = 0; kind < 2; ++kind) {
            for (uint32_t c = 0; c < kFlagCombinations; ++c) {
                const uint32_t flags = flags_of(c);
                const bool via_iconvstr = c % 5 == 0;
                Bytes input = long_text(*pair, rng, kind, 64 + rng.pick(600));
                if (!run_side_by_side(*pair, input, flags, via_iconvstr, rng, GetParam())) {
                    ADD_FAILURE() << pair->name << ", flags 0x" << std::hex << flags << std::dec
                                  << ", via_iconvstr " << via_iconvstr << ", input ["
                                  << hex(input) << "]";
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
            Bytes input = long_text(*pair, rng, n % 2, 64 + rng.pick(2000));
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

} // namespace
