// SPDX-License-Identifier: MIT
// The engine with descriptors of its own and nothing else linked: the loop
// through the slots, the choice of a pair's loop through the table this
// program defines, and the gate that decides when a pair's loop may run.
//
// The tiny source reads one byte per character: 0xFF is illegal, 0xFE is
// well formed but has no value, every other byte is its own code point.  The
// tiny target writes two bytes big-endian and holds code points below 0xF0
// only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/direct_codec.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "generic_iconv/plain_runs.h"

namespace {

using Bytes = std::vector<unsigned char>;

const uint32_t kReplacement[] = {'?'};
const uint32_t kNonIdPrefix[] = {'N', 'I', '-', '-'};
const uint32_t kIllegalPrefix[] = {'I', 'L', '-', '-'};

int32_t hex_digit(uint32_t inc) {
    if (inc >= '0' && inc <= '9') return static_cast<int32_t>(inc - '0');
    if (inc >= 'A' && inc <= 'F') return static_cast<int32_t>(inc - 'A' + 10);
    return -1;
}

int32_t read_byte(generic_iconv_state *st, const unsigned char *in, size_t, uint32_t *inc) {
    if (in[0] == 0xFF) {
        st->_errno = EILSEQ;
        return 1;
    }
    *inc = in[0];
    return 1;
}

int32_t byte_to_ucs4(uint32_t *ucs4, size_t *len, uint32_t inc) {
    if (inc == 0xFE) return 0;
    ucs4[0] = inc;
    *len = 4;
    return 4;
}

int32_t ucs4_to_narrow(uint32_t *inc, const uint32_t *ucs4, size_t) {
    if (ucs4[0] >= 0xF0) return 0;
    inc[0] = ucs4[0];
    return 4;
}

int32_t write_two_bytes(generic_iconv_state *st, uint32_t inc, unsigned char *out, size_t left) {
    if (left < 2) {
        st->_errno = E2BIG;
        return 0;
    }
    out[0] = static_cast<unsigned char>(inc >> 8);
    out[1] = static_cast<unsigned char>(inc);
    return 2;
}

int32_t read_wide(generic_iconv_state *st, const unsigned char *in, size_t left, uint32_t *inc) {
    return read_byte(st, in, left, inc);
}

int32_t direct(uint32_t *out, uint32_t inc) {
    *out = inc;
    return 1;
}

const encoding_desc tiny_source_desc = {kReplacement,    sizeof kReplacement,
                                        kNonIdPrefix,    sizeof kNonIdPrefix,
                                        kIllegalPrefix,  sizeof kIllegalPrefix,
                                        hex_digit,       nullptr,
                                        nullptr,         nullptr,
                                        read_byte,       read_wide,
                                        write_two_bytes, nullptr,
                                        nullptr,         byte_to_ucs4,
                                        ucs4_to_narrow};
const encoding_desc tiny_target_desc = tiny_source_desc;
// The same functions at another address: no pair loop is listed for it.
const encoding_desc tiny_source_copy = tiny_source_desc;

// Set by the tiny pair's plain runs, so that a test can tell which loop ran.
size_t plain_run_chars = 0;

// The tiny pair's codec: its functions called directly, and plain runs of
// bytes below 0x80 that are not stop codes.
struct TinyCodec
    : DirectCodec<read_byte, write_two_bytes, byte_to_ucs4, ucs4_to_narrow, hex_digit> {
    static size_t convert_plain_run(generic_iconv_state *, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        size_t n = 0;
        while (n < left && 2 * (n + 1) <= *outleft && in[n] < 0x80) {
            bool stop = false;
            for (size_t k = 0; k < stops.count; ++k) stop = stop || in[n] == stops.codes[k];
            if (stop) break;
            out[2 * n] = 0;
            out[2 * n + 1] = in[n];
            ++n;
        }
        *outleft -= 2 * n;
        plain_run_chars += n;
        return n;
    }
};

size_t convert_tiny_pair(generic_iconv_state *st, const unsigned char **in, size_t *left,
                         unsigned char **out, size_t *outleft) {
    return engine::convert_input<TinyCodec>(st, in, left, out, outleft);
}

// The same loop standing in for a level above the scalar one, counting its
// calls, so that a test can tell which level ran.
size_t stand_in_calls = 0;
size_t convert_tiny_pair_stand_in(generic_iconv_state *st, const unsigned char **in, size_t *left,
                                  unsigned char **out, size_t *outleft) {
    ++stand_in_calls;
    return convert_tiny_pair(st, in, left, out, outleft);
}

// Built at the scalar level and, standing in, at AVX2; converting at the
// scalar one.
const pair_loop tiny_pair_loop = {
    &tiny_source_desc,
    &tiny_target_desc,
    convert_tiny_pair,
    {convert_tiny_pair, nullptr, convert_tiny_pair_stand_in, nullptr, nullptr}};
const pair_loop *const tiny_loops[] = {&tiny_pair_loop};

}  // namespace

// This program's table: the tiny pair has a loop of its own.
const pair_loop_table generic_iconv_pair_loops = {tiny_loops, 1};

namespace {

struct State {
    explicit State(const encoding_desc *from, uint32_t flags = 0) {
        st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
        st->from_enc = from;
        st->to_enc = &tiny_target_desc;
        EXPECT_EQ(_generic_iconv_open(st), 1);
        st->flags = flags;
    }
    ~State() {
        _generic_iconv_close(st);
        std::free(st);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    generic_iconv_state *st;
};

struct Outcome {
    size_t result;
    int error;
    size_t consumed;
    Bytes output;
    bool operator==(const Outcome &) const = default;
};

// _generic_iconv, or generic_iconv_at_level at *level.
Outcome convert(generic_iconv_state *st, const Bytes &input, size_t room,
                const kernel_level *level = nullptr) {
    Bytes out(room + 1, 0xEE);
    const char *in = reinterpret_cast<const char *>(input.data());
    size_t left = input.size();
    char *o = reinterpret_cast<char *>(out.data());
    size_t outleft = room;
    errno = 12345;
    Outcome r{};
    r.result = level ? generic_iconv_at_level(st, *level, &in, &left, &o, &outleft)
                     : _generic_iconv(st, &in, &left, &o, &outleft);
    r.error = errno;
    r.consumed = input.size() - left;
    EXPECT_EQ(out[room], 0xEE) << "wrote past the room given";
    r.output.assign(out.begin(), out.begin() + static_cast<long>(room - outleft));
    return r;
}

Bytes two_bytes_each(const std::string &text) {
    Bytes b;
    for (unsigned char c : text) {
        b.push_back(0);
        b.push_back(c);
    }
    return b;
}

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The loop through the slots applies the rules to the tiny encodings.
TEST(EngineOnly, TheSlotLoopConvertsWithDescriptorsOfItsOwn) {
    struct Case {
        const char *name;
        uint32_t flags;
        Bytes input;
        size_t result;
        int error;
        size_t consumed;
        Bytes output;
    };
    const Case cases[] = {
        {"plain text", 0, bytes_of("Ab1"), 0, 0, 3, two_bytes_each("Ab1")},
        {"illegal byte stops",
         0,
         {'A', 0xFF, 'B'},
         static_cast<size_t>(-1),
         EILSEQ,
         1,
         two_bytes_each("A")},
        {"code without value stops",
         0,
         {'A', 0xFE},
         static_cast<size_t>(-1),
         EILSEQ,
         1,
         two_bytes_each("A")},
        {"illegal byte escaped", FLAG_ILLEGAL_HEX, {0xFF, 'B'}, 0, 0, 2, two_bytes_each("IL--FFB")},
        {"non-identical replaced and counted", 0, {'A', 0xF5}, 1, 0, 2, two_bytes_each("A?")},
        {"escape restored", FLAG_RESTORE_ILLEGAL_HEX, bytes_of("xIL--41"), 0, 0, 7,
         Bytes{0, 'x', 0x41}},
    };
    for (const Case &c : cases) {
        State s(&tiny_source_copy, c.flags);
        Outcome o = convert(s.st, c.input, 64);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.consumed, c.consumed) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
    }
}

// The table decides which descriptors have a pair loop; the gate decides
// whether it may run for the conversion as it stands.
TEST(EngineOnly, APairLoopIsChosenOnlyForItsDescriptorsAndOnlyWherePlainRunsAreExact) {
    {
        State s(&tiny_source_desc);
        EXPECT_EQ(generic_iconv_pair_loop_for(s.st), &tiny_pair_loop);
    }
    {
        State s(&tiny_source_copy);
        EXPECT_EQ(generic_iconv_pair_loop_for(s.st), nullptr) << "a copy has no loop listed";
    }
    const compose_entry compose[] = {{{'a', 'b', 0, 0}, 2, 0xFFFF0001u}};
    struct Binding {
        const char *name;
        void (*apply)(generic_iconv_state *, const compose_entry *);
    };
    const Binding left_out[] = {
        {"a bit outside the allow-list",
         [](generic_iconv_state *st, const compose_entry *) { st->flags |= 0x8000; }},
        {"every bit outside the allow-list",
         [](generic_iconv_state *st, const compose_entry *) {
             st->flags = ~PLAIN_RUN_EXACT_FLAGS;
         }},
        {"wide-character source",
         [](generic_iconv_state *st, const compose_entry *) { st->from_wchar = 1; }},
        {"wide-character target",
         [](generic_iconv_state *st, const compose_entry *) { st->to_wchar = 1; }},
        {"direct inc_to_inc",
         [](generic_iconv_state *st, const compose_entry *) { st->inc_to_inc = direct; }},
        {"composition",
         [](generic_iconv_state *st, const compose_entry *table) {
             st->compose_table = table;
             st->compose_table_len = 1;
         }},
    };
    for (const Binding &b : left_out) {
        State s(&tiny_source_desc, PLAIN_RUN_EXACT_FLAGS);
        EXPECT_EQ(generic_iconv_pair_loop_for(s.st), &tiny_pair_loop) << b.name;
        b.apply(s.st, compose);
        EXPECT_EQ(generic_iconv_pair_loop_for(s.st), nullptr) << b.name;
    }
    // The same descriptor on both sides is copied unmapped, which the pair
    // loop leaves out; a table entry for it would still not be used.
    State same(&tiny_source_desc);
    same.st->to_enc = same.st->from_enc;
    EXPECT_FALSE(plain_runs_exact(same.st));
}

// Through _generic_iconv: the pair loop's plain runs convert the tiny pair,
// a copy of its source descriptor and a flag outside the allow-list go
// through the slots, and both give the same bytes.
TEST(EngineOnly, GenericIconvRunsThePairLoopOnlyWhereItIsChosen) {
    const Bytes input = bytes_of("plain text");
    struct Case {
        const encoding_desc *from;
        uint32_t flags;
        bool pair_loop;
    };
    const Case cases[] = {
        {&tiny_source_desc, 0, true},
        {&tiny_source_desc, FLAG_ILLEGAL_HEX | FLAG_SKIP_NUL, true},
        {&tiny_source_copy, 0, false},
        {&tiny_source_desc, 0x8000, false},
    };
    for (const Case &c : cases) {
        State s(c.from, c.flags);
        size_t before = plain_run_chars;
        Outcome o = convert(s.st, input, 64);
        EXPECT_EQ(o.output, two_bytes_each("plain text"));
        EXPECT_EQ(o.result, 0u);
        EXPECT_EQ(plain_run_chars != before, c.pair_loop) << "flags 0x" << std::hex << c.flags;
    }
}

// At a level, the pair loop runs at that level or at the nearest level below
// it that the loop was built for; a binding without a pair loop, and a flush,
// go as _generic_iconv goes.
TEST(EngineOnly, AtALevelThePairLoopRunsAtItOrTheNearestBuiltLevelBelow) {
    const Bytes input = bytes_of("plain text");
    struct Case {
        const encoding_desc *from;
        kernel_level level;
        bool stand_in;
        bool pair_loop;
    };
    const Case cases[] = {
        {&tiny_source_desc, KERNEL_SCALAR, false, true},
        {&tiny_source_desc, KERNEL_SSE2, false, true},
        {&tiny_source_desc, KERNEL_AVX2, true, true},
        {&tiny_source_desc, KERNEL_AVX512, true, true},
        {&tiny_source_desc, KERNEL_NEON, false, true},
        {&tiny_source_copy, KERNEL_AVX2, false, false},
    };
    for (const Case &c : cases) {
        State s(c.from);
        const size_t calls = stand_in_calls;
        const size_t chars = plain_run_chars;
        Outcome o = convert(s.st, input, 64, &c.level);
        EXPECT_EQ(o, (Outcome{0, 0, input.size(), two_bytes_each("plain text")})) << c.level;
        EXPECT_EQ(stand_in_calls != calls, c.stand_in) << c.level;
        EXPECT_EQ(plain_run_chars != chars, c.pair_loop) << c.level;
        const char *none = nullptr;
        size_t zero = 0;
        char out[8];
        char *o_ptr = out;
        size_t room = sizeof out;
        EXPECT_EQ(generic_iconv_at_level(s.st, c.level, &none, &zero, &o_ptr, &room), 0u);
        EXPECT_EQ(room, sizeof out) << "a flush of nothing writes nothing";
    }
    {
        State s(&tiny_source_desc);
        const size_t calls = stand_in_calls;
        convert(s.st, input, 64);
        EXPECT_EQ(stand_in_calls, calls) << "_generic_iconv runs the record's own choice";
    }
    errno = 0;
    const kernel_level level = KERNEL_AVX2;
    const char *in = "x";
    size_t left = 1;
    EXPECT_EQ(generic_iconv_at_level(nullptr, level, &in, &left, nullptr, nullptr),
              static_cast<size_t>(-1));
    EXPECT_EQ(errno, EBADF);
}

// The tiny pair's loop and the slot loop agree under every combination of
// the flag bits, on random bytes in random windows and room.
TEST(EngineOnly, PairLoopAndSlotLoopAgreeUnderEveryFlagCombination) {
    const uint32_t bits[] = {FLAG_SKIP_NUL,    FLAG_ILLEGAL_REPLACE,     FLAG_ILLEGAL_DISCARD,
                             FLAG_ILLEGAL_HEX, FLAG_RESTORE_ILLEGAL_HEX, FLAG_NON_ID_DISCARD,
                             FLAG_NON_ID_HEX,  FLAG_RESTORE_NON_ID_HEX,  FLAG_TRANSLITERATE};
    const unsigned char alphabet[] = {'I', 'L', '-', 'N', '4', 'A', 'f', 'x', 0, 0xF5, 0xFE, 0xFF};
    std::mt19937 rng(0xE461E);
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (uint32_t combination = 0; combination < 512; ++combination) {
        uint32_t flags = 0;
        for (size_t i = 0; i < 9; ++i)
            if (combination & (1u << i)) flags |= bits[i];
        for (int n = 0; n < 8; ++n) {
            Bytes input;
            for (size_t len = pick(40); len > 0; --len) {
                if (pick(3) == 0) {
                    const std::string prefix = "IL--4";
                    input.insert(input.end(), prefix.begin(), prefix.end());
                }
                input.push_back(alphabet[pick(sizeof alphabet)]);
            }
            State fast(&tiny_source_desc, flags);
            State slow(&tiny_source_copy, flags);
            fast.st->via_iconvstr = slow.st->via_iconvstr = n % 2;
            size_t pos = 0;
            for (int calls = 0; pos < input.size() && calls < 100; ++calls) {
                Bytes window(input.begin() + static_cast<long>(pos),
                             input.begin() + static_cast<long>(pos + pick(input.size() - pos + 1)));
                size_t room = pick(3) == 0 ? pick(8) : 4 * window.size() * 6 + 8;
                Outcome a = convert(fast.st, window, room);
                Outcome b = convert(slow.st, window, room);
                ASSERT_EQ(a, b) << "flags 0x" << std::hex << flags << " at " << std::dec << pos;
                ASSERT_EQ(fast.st->hex_buf_len, slow.st->hex_buf_len);
                pos += a.consumed + (a.consumed == 0 ? 1 : 0);
            }
        }
    }
}

}  // namespace
