// SPDX-License-Identifier: MIT
// Property: for every pair among the Unicode forms, GB18030 and UCS-4BE,
// and for pairs that compose two other code sets' reader and writer (GBK and
// GB2312 both ways with a Unicode form, the editions of GB18030 into each
// other), where a caller splits its input and how much output room it offers
// never changes the result.  The whole input in one call with ample room, then a
// flush, must give the same bytes, stop at the same place and with the same
// error as the input fed in chunks with any room, by a caller that does what
// real callers do: on EINVAL it presents the incomplete tail again with more
// input, on E2BIG it offers fresh room, on EILSEQ it stops, and at the end it
// flushes.  Escapes written and restored, marks and surrogate pairs included.
//
// Every call gets heap blocks of exactly the sizes it is told (ASan catches a
// read past the input count) and guard bytes after the output room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/UCS-4.h"
#include "support/kernel_levels.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::hex;
using icvtest::kFail;
using unicodetest::Form;

constexpr size_t kGuard = 8;
constexpr unsigned char kGuardByte = 0xA5;

using Rng = std::mt19937;
uint32_t pick(Rng &rng, uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
}

// ---------------------------------------------------------------------------
// The encodings and their texts

// Characters and illegal sequences of a code set with multibyte codes.
struct MultibyteSamples {
    std::vector<Bytes> characters;  // not ASCII
    std::vector<Bytes> illegal;
};

const MultibyteSamples kGb18030Samples = {
    {bytes({0xB0, 0xA1}), bytes({0xA1, 0xA1}), bytes({0x81, 0x40}), bytes({0x81, 0x30, 0x81, 0x30}),
     bytes({0x84, 0x31, 0xA4, 0x39}), bytes({0x84, 0x31, 0xA4, 0x37}), bytes({0xA8, 0xBF})},
    {bytes({0x80}), bytes({0xFF}), bytes({0x81, 0x7F}), bytes({0x90, 0x30, 0x81, 0x30})}};
// The codes whose character moved between the editions, and U+20000.
const MultibyteSamples kGb18030_2022Samples = {
    {bytes({0xB0, 0xA1}), bytes({0xA6, 0xD9}), bytes({0x84, 0x31, 0x82, 0x36}), bytes({0xA8, 0xBC}),
     bytes({0x95, 0x32, 0x82, 0x36}), bytes({0xE3, 0x32, 0x9A, 0x35}),
     bytes({0x81, 0x30, 0x81, 0x30})},
    {bytes({0x80}), bytes({0x81, 0x7F}), bytes({0xE3, 0x32, 0x9A, 0x36})}};
// 0x80, and codes GB18030 holds beyond GBK among the illegal ones.
const MultibyteSamples kGbkSamples = {{bytes({0x80}), bytes({0xB0, 0xA1}), bytes({0x81, 0x40}),
                                       bytes({0xA1, 0xA4}), bytes({0xFE, 0x4F})},
                                      {bytes({0xFF}), bytes({0x81, 0x30}), bytes({0xA2, 0xE3}),
                                       bytes({0xAA, 0xA1}), bytes({0x81, 0x30, 0x81, 0x30})}};
const MultibyteSamples kGb2312Samples = {
    {bytes({0xB0, 0xA1}), bytes({0xA1, 0xA4}), bytes({0xA1, 0xAA}), bytes({0xD8, 0xA1}),
     bytes({0xF7, 0xFE})},
    {bytes({0x80}), bytes({0x81, 0x40}), bytes({0xA1, 0x40}), bytes({0xD7, 0xFA})}};

struct Encoding {
    const char *name;
    const encoding_desc *desc;
    const Form *form;                   // a Unicode form, or null
    const MultibyteSamples *multibyte;  // the other code sets but UCS-4BE
};

const Encoding kEncodings[] = {
    {"UTF-8", &utf8_desc, &unicodetest::kUtf8, nullptr},
    {"UTF-16", &utf16_desc, &unicodetest::kUtf16, nullptr},
    {"UTF-16BE", &utf16be_desc, &unicodetest::kUtf16be, nullptr},
    {"UTF-16LE", &utf16le_desc, &unicodetest::kUtf16le, nullptr},
    {"UTF-32", &utf32_desc, &unicodetest::kUtf32, nullptr},
    {"UTF-32BE", &utf32be_desc, &unicodetest::kUtf32be, nullptr},
    {"UTF-32LE", &utf32le_desc, &unicodetest::kUtf32le, nullptr},
    {"GB18030", &gb18030_desc, nullptr, &kGb18030Samples},
    {"UCS-4BE", &ucs4be_desc, nullptr, nullptr},
};

const Encoding kGb18030_2022 = {"GB18030-2022", &gb18030_2022_desc, nullptr, &kGb18030_2022Samples};
const Encoding kGbk = {"GBK", &gbk_desc, nullptr, &kGbkSamples};
const Encoding kGb2312 = {"GB2312", &gb2312_desc, nullptr, &kGb2312Samples};

// Pairs of code sets other than the Unicode forms with each other, or of
// such a code set with a form, each reader and writer in the one loop.
const std::pair<const Encoding *, const Encoding *> kComposedPairs[] = {
    {&kGbk, &kEncodings[0]},    {&kEncodings[0], &kGbk},          {&kGb2312, &kEncodings[3]},
    {&kEncodings[3], &kGb2312}, {&kEncodings[7], &kGb18030_2022}, {&kGb18030_2022, &kEncodings[7]},
    {&kGbk, &kGb18030_2022},    {&kGb18030_2022, &kGbk},          {&kGb2312, &kGbk},
};

// How a source text is laid out: its encoding, and for an unsuffixed form
// the order that its mark (if any) announces.
struct Layout {
    const Encoding *enc;
    Form form;  // meaningful for the Unicode forms only
};

// Characters given as code points, in the layout.  GB18030 texts here are
// ASCII or one of the fixed characters below.
Bytes text(const Layout &l, const std::vector<uint32_t> &cps) {
    if (l.enc->form != nullptr) return unicodetest::encode(l.form, cps);
    if (l.enc->desc == &ucs4be_desc) {
        Bytes out;
        for (uint32_t cp : cps) out = icvtest::cat({out, icvtest::ucs4be({cp})});
        return out;
    }
    return Bytes(cps.begin(), cps.end());
}

Bytes ascii(const Layout &l, const std::string &s) {
    return text(l, std::vector<uint32_t>(s.begin(), s.end()));
}

uint32_t random_scalar(Rng &rng) {
    static const uint32_t edges[] = {0x0,    0x7F,   0x80,    0x7FF,   0x800,
                                     0x4E2D, 0xD7FF, 0xE000,  0xFEFF,  0xFFFD,
                                     0xFFFE, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    switch (pick(rng, 0, 3)) {
    case 0: return pick(rng, 0x80, 0x7FF);
    case 1: {
        const uint32_t c = pick(rng, 0x800, 0xF7FF);
        return c < 0xD800 ? c : c + 0x800;
    }
    case 2: return pick(rng, 0x10000, 0x10FFFF);
    default: return edges[pick(rng, 0, sizeof edges / sizeof edges[0] - 1)];
    }
}

Bytes random_sample(const std::vector<Bytes> &samples, Rng &rng) {
    return samples[pick(rng, 0, static_cast<uint32_t>(samples.size() - 1))];
}

// A character that is not ASCII: any scalar value in a Unicode form (and
// values beyond in UCS-4BE, which no form holds); in a multibyte code set
// one of a few codes of each length.
Bytes random_character(const Layout &l, Rng &rng) {
    if (l.enc->multibyte != nullptr) return random_sample(l.enc->multibyte->characters, rng);
    if (l.enc->desc == &ucs4be_desc && pick(rng, 0, 3) == 0)
        return icvtest::ucs4be({pick(rng, 0x110000, 0x7FFFFFFF)});
    return text(l, {random_scalar(rng)});
}

// Bytes the source reader refuses.
Bytes random_illegal(const Layout &l, Rng &rng) {
    if (l.enc->multibyte != nullptr) return random_sample(l.enc->multibyte->illegal, rng);
    if (l.enc->form == nullptr) {
        static const Bytes ucs[] = {bytes({0, 0, 0xD8, 0}), bytes({0, 0, 0xFF, 0xFE}),
                                    bytes({0x80, 0, 0, 0})};
        return ucs[pick(rng, 0, 2)];
    }
    switch (l.form.family) {
    case unicodetest::Family::utf8: {
        static const Bytes utf8[] = {bytes({0x80}),
                                     bytes({0xC0, 0x80}),
                                     bytes({0xE0, 0x80, 0x80}),
                                     bytes({0xED, 0xA0, 0x80}),
                                     bytes({0xF4, 0x90, 0x80, 0x80}),
                                     bytes({0xE2, 0x82}),
                                     bytes({0xF0, 0x9F, 0x98}),
                                     bytes({0xFF})};
        return utf8[pick(rng, 0, sizeof utf8 / sizeof utf8[0] - 1)];
    }
    case unicodetest::Family::utf16:
        return unicodetest::unit_bytes(l.form, {pick(rng, 0xD800, 0xDFFF)});
    case unicodetest::Family::utf32:
        return unicodetest::unit_bytes(l.form, {pick(rng, 0, 1) ? pick(rng, 0xD800, 0xDFFF)
                                                                : pick(rng, 0x110000, 0xFFFFFFFF)});
    }
    return {};
}

// The start of an escape, whole or broken off, for the restore modes.
Bytes random_escape(const Layout &l, Rng &rng) {
    static const char *const escapes[] = {"IL--41", "IL--e5", "NI--0A", "IL--FF", "IL--4",
                                          "IL--",   "IL-",    "IL",     "I",      "NI--4G",
                                          "IL--G1", "IX--41", "NIL--41"};
    return ascii(l, escapes[pick(rng, 0, sizeof escapes / sizeof escapes[0] - 1)]);
}

Bytes random_input(const Encoding &source, Rng &rng) {
    Layout l{&source, source.form ? *source.form : unicodetest::kUtf8};
    Bytes input;
    if (source.form && source.form->marked && pick(rng, 0, 2) != 0) {  // a mark, in either order
        l.form.little_endian = pick(rng, 0, 1) == 1;
        input = unicodetest::mark(l.form);
    }
    for (uint32_t count = pick(rng, 0, 30); count > 0; --count) {
        Bytes piece;
        switch (pick(rng, 0, 9)) {
        case 0:
        case 1:
        case 2:
            piece =
                ascii(l, std::string(pick(rng, 1, 6), static_cast<char>(pick(rng, 0x20, 0x7E))));
            break;
        case 3:
        case 4:
        case 5: piece = random_character(l, rng); break;
        case 6: piece = random_illegal(l, rng); break;
        case 7: piece = text(l, {0}); break;
        default: piece = random_escape(l, rng); break;
        }
        input.insert(input.end(), piece.begin(), piece.end());
    }
    if (pick(rng, 0, 3) == 0) {  // the start of one more character
        const Bytes next = random_character(l, rng);
        input.insert(input.end(), next.begin(),
                     next.begin() + pick(rng, 1, static_cast<uint32_t>(next.size())) - 1);
    }
    return input;
}

// ---------------------------------------------------------------------------
// The caller

struct Outcome {
    size_t result;
    int error;  // 0 on success
    size_t consumed;
    Bytes out;
};

// With a level, a pair loop converts with its kernels at that level.
class Conversion {
public:
    Conversion(const Encoding &from, const Encoding &to, uint32_t flags,
               std::optional<kernel_level> level = std::nullopt)
        : st_(icvtest::open_state(from.desc, to.desc, flags)), level_(level) {}
    ~Conversion() { icvtest::close_state(st_); }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    // One call on input[from, to) with `room` bytes of output, in blocks of
    // exactly those sizes; checks what every call must keep to.
    Outcome call(const Bytes &input, size_t from, size_t to, size_t room) {
        const size_t len = to - from;
        std::unique_ptr<unsigned char[]> in_block(new unsigned char[len]);
        if (len) std::memcpy(in_block.get(), input.data() + from, len);
        std::unique_ptr<unsigned char[]> out_block(new unsigned char[room + kGuard]);
        std::memset(out_block.get(), kGuardByte, room + kGuard);
        const char *in = reinterpret_cast<const char *>(in_block.get());
        size_t in_left = len;
        char *out = reinterpret_cast<char *>(out_block.get());
        size_t out_left = room;
        errno = 12345;
        Outcome o{};
        o.result = level_ ? generic_iconv_at_level(st_, *level_, &in, &in_left, &out, &out_left)
                          : _generic_iconv(st_, &in, &in_left, &out, &out_left);
        o.error = o.result == kFail ? errno : 0;
        check(in == reinterpret_cast<const char *>(in_block.get()) + (len - in_left),
              "input pointer and count disagree");
        check(out == reinterpret_cast<char *>(out_block.get()) + (room - out_left),
              "output pointer and count disagree");
        for (size_t i = room; i < room + kGuard; ++i)
            check(out_block[i] == kGuardByte, "wrote past the room given");
        if (o.result == kFail)
            check(o.error == E2BIG || o.error == EINVAL || o.error == EILSEQ,
                  "errno of a failed call");
        else
            check(errno == 0 && in_left == 0, "a successful call clears errno and takes all input");
        o.consumed = len - in_left;
        o.out.assign(out_block.get(), out_block.get() + (room - out_left));
        return o;
    }

    // A flush with room for whatever the conversion holds.
    Bytes flush() {
        unsigned char block[64];
        char *out = reinterpret_cast<char *>(block);
        size_t out_left = sizeof block;
        check(_generic_iconv(st_, nullptr, nullptr, &out, &out_left) == 0, "the flush fails");
        return Bytes(block, block + (sizeof block - out_left));
    }

private:
    static void check(bool ok, const char *what) {
        if (!ok) ADD_FAILURE() << what;
    }
    generic_iconv_state *st_;
    std::optional<kernel_level> level_;
};

struct Result {
    Bytes output;
    size_t stop = 0;  // input offset where the conversion ended
    int error = 0;
    bool operator==(const Result &) const = default;
};

std::string describe(const Result &r) {
    return "stop " + std::to_string(r.stop) + " errno " + std::to_string(r.error) + " output " +
           hex(r.output);
}

Result convert_whole(const Encoding &from, const Encoding &to, uint32_t flags, const Bytes &input,
                     std::optional<kernel_level> level = std::nullopt) {
    Conversion conv(from, to, flags, level);
    const Outcome o = conv.call(input, 0, input.size(), 64 * input.size() + 16);
    const Bytes tail = conv.flush();
    return {icvtest::cat({o.out, tail}), o.consumed, o.error};
}

// How a caller hands out input and room.
struct Schedule {
    virtual ~Schedule() = default;
    virtual size_t chunk() = 0;  // more input bytes (may be 0)
    virtual size_t room() = 0;   // output room of the next call
};

struct RandomSchedule : Schedule {
    explicit RandomSchedule(uint32_t seed, uint32_t max_chunk = 12, uint32_t max_room = 48)
        : rng(seed), max_chunk(max_chunk), max_room(max_room) {}
    size_t chunk() override {
        return pick(rng, 0, 3) == 0 ? pick(rng, 0, 2) : pick(rng, 0, max_chunk);
    }
    size_t room() override {
        return pick(rng, 0, 2) == 0 ? pick(rng, 0, 8) : pick(rng, 0, max_room);
    }
    Rng rng;
    uint32_t max_chunk, max_room;
};

// Two chunks split at `at`, then a fixed room per call.
struct SplitSchedule : Schedule {
    SplitSchedule(size_t at, size_t window) : at(at), window(window) {}
    size_t chunk() override { return first ? (first = false, at) : SIZE_MAX / 2; }
    size_t room() override { return window; }
    size_t at, window;
    bool first = true;
};

Result feed(const Encoding &from, const Encoding &to, uint32_t flags, const Bytes &input,
            Schedule &schedule, std::optional<kernel_level> level = std::nullopt) {
    Result run;
    Conversion conv(from, to, flags, level);
    const size_t len = input.size();
    size_t pos = 0;
    size_t avail = std::min(len, schedule.chunk());
    size_t room = schedule.room();
    for (int calls = 0;; ++calls) {
        if (calls == 100000) {
            ADD_FAILURE() << "the conversion makes no progress";
            break;
        }
        const Outcome o = conv.call(input, pos, avail, room);
        pos += o.consumed;
        run.output.insert(run.output.end(), o.out.begin(), o.out.end());
        if (::testing::Test::HasFailure()) break;
        if (o.error == 0) {
            if (avail == len) break;
            avail = std::min(len, avail + schedule.chunk());
            room = schedule.room();
        } else if (o.error == E2BIG) {
            // Fresh room; more of it when the last offer took nothing.
            const bool progressed = o.consumed != 0 || !o.out.empty();
            room = progressed ? schedule.room() : std::max(schedule.room(), 2 * room + 4);
        } else if (o.error == EINVAL && avail < len) {
            avail = std::min(len, avail + std::max<size_t>(1, schedule.chunk()));
            room = schedule.room();
        } else {
            run.error = o.error;  // EILSEQ, or EINVAL at the end of all input
            break;
        }
    }
    run.stop = pos;
    const Bytes tail = conv.flush();
    run.output.insert(run.output.end(), tail.begin(), tail.end());
    return run;
}

const uint32_t kFlagSets[] = {
    0,
    FLAG_ILLEGAL_DISCARD,
    FLAG_ILLEGAL_REPLACE,
    FLAG_ILLEGAL_HEX | FLAG_NON_ID_HEX,
    FLAG_NON_ID_DISCARD,
    FLAG_RESTORE_ILLEGAL_HEX,
    FLAG_RESTORE_ILLEGAL_HEX | FLAG_ILLEGAL_HEX,
    FLAG_RESTORE_NON_ID_HEX | FLAG_RESTORE_ILLEGAL_HEX | FLAG_ILLEGAL_REPLACE | FLAG_NON_ID_HEX,
};

bool involves_a_unicode_form(const Encoding &from, const Encoding &to) {
    return from.form || to.form;
}

// Random inputs from `from` into `to`, seeds counted on from *seed.
void check_random_chunks(const Encoding &from, const Encoding &to, uint32_t *seed) {
    for (int sample = 0; sample < 50; ++sample, ++*seed) {
        Rng rng(*seed);
        const Bytes input = random_input(from, rng);
        for (uint32_t flags : kFlagSets) {
            SCOPED_TRACE(::testing::Message()
                         << from.name << " -> " << to.name << ", flags 0x" << std::hex << flags
                         << ", seed " << std::dec << *seed << ", input " << hex(input));
            const Result whole = convert_whole(from, to, flags, input);
            RandomSchedule schedule(*seed * 0x9E3779B9u + flags);
            const Result chunked = feed(from, to, flags, input, schedule);
            EXPECT_TRUE(chunked == whole)
                << "chunked: " << describe(chunked) << "\none call: " << describe(whole);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(UnicodeChunkingProperty, RandomChunksAndRoomGiveTheOneCallResult) {
    uint32_t seed = 1;
    for (const Encoding &from : kEncodings) {
        for (const Encoding &to : kEncodings) {
            if (!involves_a_unicode_form(from, to)) continue;
            check_random_chunks(from, to, &seed);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(UnicodeChunkingProperty, ComposedPairsGiveTheOneCallResult) {
    uint32_t seed = 100000;
    for (const auto &[from, to] : kComposedPairs) {
        check_random_chunks(*from, *to, &seed);
        if (::testing::Test::HasFailure()) return;
    }
}

// A fixed text with every kind of piece, every split point, small windows:
// each Unicode form as the source (into UTF-16, with its mark and pairs) and
// as the target (from UTF-8).
TEST(UnicodeChunkingProperty, EverySplitPointAndSmallWindows) {
    const Encoding &utf8 = kEncodings[0];
    const Encoding &utf16 = kEncodings[1];
    const Bytes utf8_text = icvtest::cat({
        icvtest::bytes_of("A\xF0\x9F\x98\x80IL--41IL-\xC3\xA9\xED\xA0\x80NI--e"),
        bytes({0x00}),
        icvtest::bytes_of("Z\xEF\xBB\xBF\xF4\x8F\xBF\xBF\xE2\x82"),
    });
    for (const Encoding &form : kEncodings) {
        if (!form.form) continue;
        const Layout l{&form, *form.form};
        Rng rng(7);
        const Bytes cut_pair = text(l, {0x10000});
        const Bytes source_text = icvtest::cat({
            form.form->marked ? unicodetest::mark(l.form) : Bytes{},
            ascii(l, "A"),
            text(l, {0x1F600}),
            ascii(l, "IL--41"),
            ascii(l, "IL-"),
            text(l, {0xE9, 0xFEFF}),
            random_illegal(l, rng),
            ascii(l, "NI--e"),
            text(l, {0x10FFFF, 0}),
            ascii(l, "IL--4G"),
            text(l, {0x4E2D}),
            Bytes(cut_pair.begin(), cut_pair.end() - 1),
        });
        for (const auto &[from, to, input] :
             {std::tuple{&form, &utf16, source_text}, std::tuple{&utf8, &form, utf8_text}}) {
            for (uint32_t flags : kFlagSets) {
                const Result whole = convert_whole(*from, *to, flags, input);
                for (size_t window : {1, 2, 3, 4, 5, 7, 8, 24, 1000}) {
                    for (size_t at = 0; at <= input.size(); ++at) {
                        SCOPED_TRACE(::testing::Message()
                                     << from->name << " -> " << to->name << ", flags 0x" << std::hex
                                     << flags << std::dec << ", window " << window << ", split at "
                                     << at);
                        SplitSchedule schedule(at, window);
                        const Result chunked = feed(*from, *to, flags, input, schedule);
                        EXPECT_TRUE(chunked == whole) << "chunked: " << describe(chunked)
                                                      << "\none call: " << describe(whole);
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

// The loops from the Unicode forms and UCS-4BE to both GB18030 editions, at
// every kernel level this CPU runs, on text with long runs of Chinese and
// ASCII that fill the kernels' blocks: chunked at that level, the result is
// the one-call result at the scalar level.
TEST(UnicodeChunkingProperty, EveryLevelOfTheLoopsToGb18030ChunkedGivesTheOneCallResult) {
    const Encoding *const kGb18030Editions[] = {&kEncodings[7], &kGb18030_2022};
    uint32_t seed = 0x30000;
    for (const Encoding &from : kEncodings) {
        if (from.desc == &gb18030_desc) continue;
        for (const Encoding *edition : kGb18030Editions) {
            const Encoding &to = *edition;
            for (int sample = 0; sample < 12; ++sample, ++seed) {
                Rng rng(seed);
                Layout l{&from, from.form ? *from.form : unicodetest::kUtf8};
                Bytes input;
                for (uint32_t piece = pick(rng, 4, 16); piece > 0; --piece) {
                    std::vector<uint32_t> run;
                    for (uint32_t n = pick(rng, 1, 60); n > 0; --n)
                        run.push_back(pick(rng, 0, 2) ? pick(rng, 0x4E00, 0x9FA5)
                                                      : pick(rng, 0x20, 0x7E));
                    const Bytes chinese = text(l, run);
                    const Bytes other = random_input(from, rng);
                    input.insert(input.end(), chinese.begin(), chinese.end());
                    input.insert(input.end(), other.begin(), other.end());
                }
                for (uint32_t flags : kFlagSets) {
                    SCOPED_TRACE(::testing::Message()
                                 << from.name << " -> " << to.name << ", flags 0x" << std::hex
                                 << flags << ", seed " << std::dec << seed << ", input "
                                 << hex(input));
                    const Result whole = convert_whole(from, to, flags, input, KERNEL_SCALAR);
                    for (kernel_level level : icvtest::supported_levels()) {
                        SCOPED_TRACE(icvtest::level_name(level));
                        RandomSchedule schedule(seed * 0x9E3779B9u + flags, 300, 400);
                        const Result chunked = feed(from, to, flags, input, schedule, level);
                        EXPECT_TRUE(chunked == whole) << "chunked: " << describe(chunked)
                                                      << "\none call: " << describe(whole);
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

}  // namespace
