// SPDX-License-Identifier: MIT
// Property: where a caller splits its input and how much output room it
// offers never changes the result.  Random GB18030 text (valid one-, two- and
// four-byte characters, four-byte codes without a value, stray bytes, lead
// bytes with bad followers, an incomplete tail) converted in one call must
// give the same bytes and stop at the same place with the same error as the
// same text fed in random chunks with random room, by a caller that does what
// real callers do: on EINVAL it presents the incomplete tail again with more
// input, on E2BIG it offers fresh room, on EILSEQ it stops.
//
// Every call gets heap blocks of exactly the sizes it is told (ASan catches a
// read past the input count) and guard bytes after the output room.  The
// property runs through the loaded module (its specialised loop) and through
// the engine's general slot path; both must see identical calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/chunk_feeder.h"
#include "support/kernel_levels.h"
#include "support/random.h"
#include "support/slot_path.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::CallResult;
using icvtest::hex;

using icvtest::kFail;

// ---------------------------------------------------------------------------
// Random input, one read unit at a time

enum class Kind { valid, illegal, incomplete };

struct Piece {
    Bytes bytes;
    Kind kind;
};

struct Sample {
    Bytes input;
    std::vector<Piece> pieces;
};

using Rng = icvtest::Random;

unsigned pick(Rng &rng, unsigned lo, unsigned hi) { return rng.between(lo, hi); }
unsigned lead(Rng &rng) { return pick(rng, 0x81, 0xFE); }
unsigned digit(Rng &rng) { return pick(rng, 0x30, 0x39); }
unsigned trail(Rng &rng) {
    unsigned t = pick(rng, 0, 189);
    return t < 0x3F ? 0x40 + t : 0x80 + (t - 0x3F);
}
// A byte outside [lo, hi].
unsigned outside(Rng &rng, unsigned lo, unsigned hi) {
    unsigned b = pick(rng, 0, 255 - (hi - lo + 1));
    return b < lo ? b : b + (hi - lo + 1);
}
unsigned bad_trail(Rng &rng) {
    static const std::vector<unsigned> bad = [] {
        std::vector<unsigned> v;
        for (unsigned b = 0; b < 256; ++b)
            if (!((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE) || (b >= 0x30 && b <= 0x39)))
                v.push_back(b);
        return v;
    }();
    return bad[pick(rng, 0, static_cast<unsigned>(bad.size() - 1))];
}

Bytes four_byte(uint32_t linear) {
    return icvtest::bytes(
        {static_cast<int>(0x81 + linear / 12600), static_cast<int>(0x30 + linear / 1260 % 10),
         static_cast<int>(0x81 + linear / 10 % 126), static_cast<int>(0x30 + linear % 10)});
}

Bytes of(std::initializer_list<unsigned> values) {
    Bytes b;
    for (unsigned v : values) b.push_back(static_cast<unsigned char>(v));
    return b;
}

Piece random_piece(Rng &rng) {
    switch (pick(rng, 0, 17)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: return {of({pick(rng, 0x00, 0x7F)}), Kind::valid};
    case 5:
    case 6:
    case 7: return {of({lead(rng), trail(rng)}), Kind::valid};
    case 8:
    case 9: return {four_byte(pick(rng, 0, 39419)), Kind::valid};
    case 10:  // well-formed, but beyond 0x8431A439: no value
        if (pick(rng, 0, 1)) return {four_byte(pick(rng, 39420, 126 * 12600 - 1)), Kind::illegal};
        return {of({0x90, 0x30, 0x81, 0x30}), Kind::illegal};
    case 11: return {of({pick(rng, 0, 1) ? 0x80u : 0xFFu}), Kind::illegal};
    case 12: return {of({lead(rng), bad_trail(rng)}), Kind::illegal};
    case 13: return {of({lead(rng), digit(rng), outside(rng, 0x81, 0xFE)}), Kind::illegal};
    case 14:
        return {of({lead(rng), digit(rng), lead(rng), outside(rng, 0x30, 0x39)}), Kind::illegal};
    case 16:
    case 17: {  // an escape, whole or broken off, for the restore modes
        static const char *const escapes[] = {"IL--41", "IL--e5", "NI--0A", "IL--FF", "IL--4",
                                              "IL--",   "IL-",    "IL",     "I",      "NI--4G",
                                              "IL--G1", "IX--41", "NIL--41"};
        const std::string text = escapes[pick(rng, 0, sizeof escapes / sizeof escapes[0] - 1)];
        return {Bytes(text.begin(), text.end()), Kind::valid};
    }
    default: {  // a run of ASCII, for the loop's fast stretch
        Bytes run(pick(rng, 2, 12));
        for (auto &b : run) b = static_cast<unsigned char>(pick(rng, 0x20, 0x7E));
        return {run, Kind::valid};
    }
    }
}

Sample random_sample(Rng &rng, unsigned max_pieces = 40) {
    Sample s;
    const unsigned count = pick(rng, 0, max_pieces);
    for (unsigned i = 0; i < count; ++i) s.pieces.push_back(random_piece(rng));
    switch (pick(rng, 0, 5)) {  // sometimes an incomplete last character
    case 0: s.pieces.push_back({of({lead(rng)}), Kind::incomplete}); break;
    case 1: s.pieces.push_back({of({lead(rng), digit(rng)}), Kind::incomplete}); break;
    case 2: s.pieces.push_back({of({lead(rng), digit(rng), lead(rng)}), Kind::incomplete}); break;
    default: break;
    }
    for (const Piece &p : s.pieces) s.input.insert(s.input.end(), p.bytes.begin(), p.bytes.end());
    return s;
}

// What a whole conversion must do with a sample, from the pieces alone:
// where it stops, with which error, and how many output bytes lie before
// each piece boundary.  Each byte of an ASCII run is a character.
struct Expectation {
    size_t stop = 0;
    int error = 0;
    std::vector<std::pair<size_t, size_t>> boundaries;  // (input offset, output bytes before it)
    bool exact_output = true;                           // false: only the offsets are known
};

bool restoring(int32_t flags) {
    return (flags & (FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX)) != 0;
}

Expectation expect(const Sample &s, int32_t flags) {
    Expectation e;
    e.exact_output = !restoring(flags);
    size_t in = 0, out = 0;
    e.boundaries.push_back({0, 0});
    for (const Piece &p : s.pieces) {
        if (p.kind == Kind::incomplete) {
            e.error = EINVAL;
            break;
        }
        size_t written = 4;
        if (p.kind == Kind::illegal) {
            if (flags & FLAG_ILLEGAL_DISCARD)
                written = 0;
            else if (flags & FLAG_ILLEGAL_REPLACE)
                written = 4;
            else if (flags & FLAG_ILLEGAL_HEX)
                written = 24 * p.bytes.size();
            else {
                e.error = EILSEQ;
                break;
            }
        } else if (p.bytes[0] < 0x80) {
            // Each byte of an ASCII run is a character of its own.
            for (size_t i = 1; i < p.bytes.size(); ++i)
                e.boundaries.push_back({in + i, out + 4 * i});
            written = 4 * p.bytes.size();
        }
        in += p.bytes.size();
        out += written;
        e.boundaries.push_back({in, out});
    }
    e.stop = in;
    return e;
}

// ---------------------------------------------------------------------------
// Feeding on both paths

using icvtest::Feeding;
using icvtest::Path;

// What every call of this conversion must keep to, and where the caller is:
// the input consumed so far ends on a character boundary and exactly the
// output of the characters before it has been written, nothing lost and
// nothing twice.
bool keeps_to(const Feeding &f, const Expectation &want) {
    const CallResult &r = f.calls.back();
    if (r.result == kFail) {
        EXPECT_TRUE(r.error == E2BIG || r.error == EINVAL || r.error == EILSEQ)
            << "errno " << r.error;
    } else {
        EXPECT_EQ(r.result, 0u) << "no character of this conversion is non-identical";
        EXPECT_EQ(r.error, 0) << "errno after a successful call";
    }
    const size_t pos = f.outcome.consumed;
    bool on_boundary = false;
    for (const auto &[offset, out_bytes] : want.boundaries)
        if (offset == pos) {
            on_boundary = true;
            if (want.exact_output) {
                EXPECT_EQ(f.outcome.output.size(), out_bytes)
                    << "output so far, at input offset " << pos;
            }
        }
    EXPECT_TRUE(on_boundary) << "stopped inside a character at input offset " << pos;
    return !::testing::Test::HasFailure();
}

Feeding feed(icvtest::Conversion &conv, const Bytes &input, const Expectation &want,
             const icvtest::Schedule &schedule) {
    return icvtest::feed(conv, input, schedule,
                         [&](const Feeding &f) { return keeps_to(f, want); });
}

Feeding feed(Path path, int32_t flags, const Bytes &input, const Expectation &want,
             const icvtest::Schedule &schedule) {
    std::unique_ptr<icvtest::Conversion> conv = icvtest::open_gb18030_to_ucs4be(path, flags);
    return feed(*conv, input, want, schedule);
}

// The reference: the whole input in one call with ample room, then a flush.
CallResult convert_whole(Path path, int32_t flags, const Bytes &input, const Expectation &want) {
    return feed(path, flags, input, want, icvtest::whole_input(96 * input.size() + 8)).outcome;
}

const int32_t kFlagSets[] = {
    0,
    FLAG_ILLEGAL_DISCARD,
    FLAG_ILLEGAL_REPLACE,
    FLAG_ILLEGAL_HEX,
    // Restoring escapes holds characters from call to call, so the output
    // before a given input offset depends on the split; only the whole
    // output, after the final flush, must not.
    FLAG_RESTORE_ILLEGAL_HEX,
    FLAG_RESTORE_ILLEGAL_HEX | FLAG_ILLEGAL_HEX,
    FLAG_RESTORE_NON_ID_HEX | FLAG_ILLEGAL_REPLACE,
};

// Runs the property for one sample; returns false after a failure.
bool check_sample(const Sample &sample, uint32_t schedule_seed) {
    for (int32_t flags : kFlagSets) {
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
        const Expectation want = expect(sample, flags);

        const CallResult whole = convert_whole(Path::module, flags, sample.input, want);
        EXPECT_EQ(whole.consumed, want.stop);
        EXPECT_EQ(whole.error, want.error);
        if (want.exact_output) {
            EXPECT_EQ(whole.output.size(), want.boundaries.back().second);
        }
        const CallResult slots = convert_whole(Path::slots, flags, sample.input, want);
        EXPECT_EQ(slots, whole) << "slot path against module";

        const Feeding by_module =
            feed(Path::module, flags, sample.input, want, icvtest::random_chunks(schedule_seed));
        const Feeding by_slots =
            feed(Path::slots, flags, sample.input, want, icvtest::random_chunks(schedule_seed));
        for (const Feeding *run : {&by_module, &by_slots}) {
            SCOPED_TRACE(run == &by_module ? "module, chunked" : "slot path, chunked");
            EXPECT_EQ(run->outcome.consumed, whole.consumed);
            EXPECT_EQ(run->outcome.error, whole.error);
            EXPECT_EQ(hex(run->outcome.output), hex(whole.output));
        }
        EXPECT_EQ(by_module.calls.size(), by_slots.calls.size());
        for (size_t i = 0; i < std::min(by_module.calls.size(), by_slots.calls.size()); ++i)
            if (!(by_module.calls[i] == by_slots.calls[i])) {
                ADD_FAILURE() << "call " << i << " differs: module " << by_module.calls[i]
                              << "; slot path " << by_slots.calls[i];
                break;
            }
        if (::testing::Test::HasFailure()) return false;
    }
    return true;
}

TEST(ChunkingProperty, RandomChunksAndRoomGiveTheOneCallResult) {
    std::vector<uint32_t> seeds = {1, 2, 3, 7, 42, 99, 1234, 0xC0FFEE, 0xDEADBEEF, 0x5EED5EED};
    for (uint32_t i = 0; i < 300; ++i) seeds.push_back(0x10000 + i);
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Rng rng(seed);
        const Sample sample = random_sample(rng);
        SCOPED_TRACE("input " + hex(sample.input));
        if (!check_sample(sample, seed ^ 0x9E3779B9u)) return;
    }
}

// The property at every kernel level of the module's pair loop that this CPU
// runs, on samples long enough to fill the kernels' blocks: chunked at that
// level, the result is the module's whole-input result.
TEST(ChunkingProperty, EveryKernelLevelChunkedGivesTheOneCallResult) {
    for (uint32_t seed = 0x20000; seed < 0x20000 + 120; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Rng rng(seed);
        const Sample sample = random_sample(rng, 300);
        SCOPED_TRACE("input " + hex(sample.input));
        for (int32_t flags : kFlagSets) {
            SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
            const Expectation want = expect(sample, flags);
            const CallResult whole = convert_whole(Path::module, flags, sample.input, want);
            for (kernel_level level : icvtest::supported_levels()) {
                SCOPED_TRACE(icvtest::level_name(level));
                icvtest::LevelConversion at_once(level, static_cast<uint32_t>(flags));
                const CallResult one = feed(at_once, sample.input, want,
                                            icvtest::whole_input(96 * sample.input.size() + 8))
                                           .outcome;
                EXPECT_EQ(one, whole);
                icvtest::LevelConversion chunked(level, static_cast<uint32_t>(flags));
                const Feeding run =
                    feed(chunked, sample.input, want, icvtest::random_chunks(seed ^ 0x9E3779B9u));
                EXPECT_EQ(run.outcome.consumed, whole.consumed);
                EXPECT_EQ(run.outcome.error, whole.error);
                EXPECT_EQ(hex(run.outcome.output), hex(whole.output));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Every split point of a fixed text holding every kind of piece, with small
// fixed output windows.
TEST(ChunkingProperty, EverySplitPointAndSmallWindows) {
    Sample s;
    auto text = [](const char *t) { return Piece{Bytes(t, t + std::strlen(t)), Kind::valid}; };
    s.pieces = {
        {of({0x41}), Kind::valid},
        text("IL--41"),
        text("IL-"),
        {of({0xB0, 0xA1}), Kind::valid},
        text("NI--e"),
        {of({0x81, 0x35, 0xF4, 0x37}), Kind::valid},
        text("IL--4G"),
        {of({0x00}), Kind::valid},
        {of({0x84, 0x31, 0xA4, 0x39}), Kind::valid},
        {of({0x90, 0x30, 0x81, 0x30}), Kind::illegal},
        {of({0x42}), Kind::valid},
        {of({0x81, 0x7F}), Kind::illegal},
        {of({0x80}), Kind::illegal},
        {of({0x81, 0x30, 0x20}), Kind::illegal},
        {of({0xFE, 0xFE}), Kind::valid},
        {of({0x81, 0x30, 0x81, 0x3A}), Kind::illegal},
        {of({0x43}), Kind::valid},
        {of({0x81, 0x30, 0x81}), Kind::incomplete},
    };
    for (const Piece &p : s.pieces) s.input.insert(s.input.end(), p.bytes.begin(), p.bytes.end());

    for (int32_t flags : kFlagSets) {
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
        const Expectation want = expect(s, flags);
        const CallResult whole = convert_whole(Path::module, flags, s.input, want);
        EXPECT_EQ(whole.consumed, want.stop);
        for (Path path : {Path::module, Path::slots}) {
            for (size_t window : {4, 5, 7, 8, 24, 25, 1000}) {
                for (size_t at = 0; at <= s.input.size(); ++at) {
                    SCOPED_TRACE(::testing::Message() << icvtest::path_name(path) << ", window "
                                                      << window << ", split at " << at);
                    const Feeding run =
                        feed(path, flags, s.input, want, icvtest::chunks_of({at}, window));
                    EXPECT_EQ(run.outcome.consumed, whole.consumed);
                    EXPECT_EQ(run.outcome.error, whole.error);
                    EXPECT_EQ(hex(run.outcome.output), hex(whole.output));
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

}  // namespace
