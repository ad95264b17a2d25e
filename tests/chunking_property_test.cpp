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
#include <random>
#include <set>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;

using icvtest::kFail;
constexpr size_t kGuard = 8;
constexpr unsigned char kGuardByte = 0xA5;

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

using Rng = std::mt19937;

unsigned pick(Rng &rng, unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); }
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
            if (!((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE) || (b >= 0x30 && b <= 0x39))) v.push_back(b);
        return v;
    }();
    return bad[pick(rng, 0, static_cast<unsigned>(bad.size() - 1))];
}

Bytes four_byte(uint32_t linear) {
    return icvtest::bytes({static_cast<int>(0x81 + linear / 12600), static_cast<int>(0x30 + linear / 1260 % 10),
                           static_cast<int>(0x81 + linear / 10 % 126), static_cast<int>(0x30 + linear % 10)});
}

Bytes of(std::initializer_list<unsigned> values) {
    Bytes b;
    for (unsigned v : values) b.push_back(static_cast<unsigned char>(v));
    return b;
}

Piece random_piece(Rng &rng) {
    switch (pick(rng, 0, 17)) {
    case 0: case 1: case 2: case 3: case 4:
        return {of({pick(rng, 0x00, 0x7F)}), Kind::valid};
    case 5: case 6: case 7:
        return {of({lead(rng), trail(rng)}), Kind::valid};
    case 8: case 9:
        return {four_byte(pick(rng, 0, 39419)), Kind::valid};
    case 10:  // well-formed, but beyond 0x8431A439: no value
        if (pick(rng, 0, 1)) return {four_byte(pick(rng, 39420, 126 * 12600 - 1)), Kind::illegal};
        return {of({0x90, 0x30, 0x81, 0x30}), Kind::illegal};
    case 11:
        return {of({pick(rng, 0, 1) ? 0x80u : 0xFFu}), Kind::illegal};
    case 12:
        return {of({lead(rng), bad_trail(rng)}), Kind::illegal};
    case 13:
        return {of({lead(rng), digit(rng), outside(rng, 0x81, 0xFE)}), Kind::illegal};
    case 14:
        return {of({lead(rng), digit(rng), lead(rng), outside(rng, 0x30, 0x39)}), Kind::illegal};
    case 16:
    case 17: {  // an escape, whole or broken off, for the restore modes
        static const char *const escapes[] = {"IL--41", "IL--e5", "NI--0A", "IL--FF", "IL--4", "IL--", "IL-",
                                              "IL",     "I",      "NI--4G", "IL--G1", "IX--41", "NIL--41"};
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

Sample random_sample(Rng &rng) {
    Sample s;
    const unsigned count = pick(rng, 0, 40);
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
    bool exact_output = true;  // false: only the offsets are known
};

bool restoring(int32_t flags) { return (flags & (FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX)) != 0; }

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
            for (size_t i = 1; i < p.bytes.size(); ++i) e.boundaries.push_back({in + i, out + 4 * i});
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
// Conversions on both paths

int32_t wrapped_read(generic_iconv_state *st, const unsigned char *in, size_t left, uint32_t *inc) {
    return gb18030_desc.read_char(st, in, left, inc);
}
const encoding_desc kSlotGb18030 = [] {
    encoding_desc d = gb18030_desc;
    d.read_char = wrapped_read;
    return d;
}();
const encoding_desc kUcs4beCopy = ucs4be_desc;

enum class Path { module, slots };

class Conversion {
public:
    Conversion(Path path, int32_t flags) {
        if (path == Path::module) {
            cd_ = m().open_attr(flags, nullptr);
            EXPECT_NE(cd_, reinterpret_cast<void *>(-1));
        } else {
            st_ = icvtest::open_state(&kSlotGb18030, &kUcs4beCopy, static_cast<uint32_t>(flags));
        }
    }
    ~Conversion() {
        if (cd_) m().close(cd_);
        if (st_) icvtest::close_state(st_);
    }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    size_t iconv(const char **in, size_t *in_left, char **out, size_t *out_left) {
        return cd_ ? m().iconv(cd_, in, in_left, out, out_left) : _generic_iconv(st_, in, in_left, out, out_left);
    }

private:
    static const icvtest::Module &m() { return icvtest::gb18030_to_ucs4be(); }
    void *cd_ = nullptr;
    generic_iconv_state *st_ = nullptr;
};

struct Outcome {
    size_t result;
    int error;  // 0 on success
    size_t consumed;
    Bytes out;
    bool operator==(const Outcome &) const = default;
};

std::string describe(const Outcome &o) {
    return "result " + std::to_string(static_cast<long long>(o.result)) + " errno " + std::to_string(o.error) +
           " consumed " + std::to_string(o.consumed) + " wrote " + std::to_string(o.out.size());
}

// One call on input[from, to) with `room` bytes of output, in blocks of
// exactly those sizes.  Checks what every call must keep to.
Outcome one_call(Conversion &conv, const Bytes &input, size_t from, size_t to, size_t room) {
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
    o.result = conv.iconv(&in, &in_left, &out, &out_left);
    o.error = errno;
    EXPECT_LE(in_left, len);
    EXPECT_LE(out_left, room);
    o.consumed = len - in_left;
    EXPECT_EQ(in, reinterpret_cast<const char *>(in_block.get()) + o.consumed) << "input pointer and count disagree";
    EXPECT_EQ(out, reinterpret_cast<char *>(out_block.get()) + (room - out_left)) << "output pointer and count disagree";
    for (size_t i = room; i < room + kGuard; ++i)
        if (out_block[i] != kGuardByte) {
            ADD_FAILURE() << "wrote past the room given (" << room << " bytes)";
            break;
        }
    if (o.result == kFail) {
        EXPECT_TRUE(o.error == E2BIG || o.error == EINVAL || o.error == EILSEQ) << "errno " << o.error;
    } else {
        EXPECT_EQ(o.result, 0u) << "no character of this conversion is non-identical";
        EXPECT_EQ(o.error, 0) << "errno after a successful call";
        EXPECT_EQ(in_left, 0u) << "success with input left";
    }
    o.out.assign(out_block.get(), out_block.get() + (room - out_left));
    return o;
}

// A flush: no input, room for whatever an unfinished escape holds.
Outcome flush_call(Conversion &conv) {
    constexpr size_t room = 64;
    std::unique_ptr<unsigned char[]> out_block(new unsigned char[room + kGuard]);
    std::memset(out_block.get(), kGuardByte, room + kGuard);
    char *out = reinterpret_cast<char *>(out_block.get());
    size_t out_left = room;
    Outcome o{};
    o.result = conv.iconv(nullptr, nullptr, &out, &out_left);
    o.error = o.result == kFail ? errno : 0;
    EXPECT_EQ(o.result, 0u) << "flush failed, errno " << o.error;
    EXPECT_EQ(out, reinterpret_cast<char *>(out_block.get()) + (room - out_left));
    o.out.assign(out_block.get(), out_block.get() + (room - out_left));
    return o;
}

// How a caller hands out input and output room.
class Schedule {
public:
    virtual ~Schedule() = default;
    virtual size_t chunk() = 0;  // more input bytes (may be 0)
    virtual size_t room() = 0;   // output room of the next call
};

class RandomSchedule : public Schedule {
public:
    explicit RandomSchedule(uint32_t seed) : rng_(seed) {}
    size_t chunk() override { return pick(rng_, 0, 3) == 0 ? pick(rng_, 0, 2) : pick(rng_, 0, 12); }
    size_t room() override { return pick(rng_, 0, 2) == 0 ? pick(rng_, 0, 8) : pick(rng_, 0, 64); }

private:
    Rng rng_;
};

// Two chunks split at `at`, then fixed room per call.
class SplitSchedule : public Schedule {
public:
    SplitSchedule(size_t at, size_t room) : at_(at), room_(room) {}
    size_t chunk() override { return first_ ? (first_ = false, at_) : SIZE_MAX / 2; }
    size_t room() override { return room_; }

private:
    size_t at_, room_;
    bool first_ = true;
};

struct Feeding {
    std::vector<Outcome> calls;
    Bytes output;
    size_t stop = 0;  // absolute input offset where the conversion ended
    int error = 0;
};

// The caller.  Checks after every call that the input consumed so far ends on
// a character boundary and that exactly the output of the characters before
// it has been written, nothing lost and nothing twice.
Feeding feed(Path path, int32_t flags, const Bytes &input, const Expectation &want, Schedule &schedule) {
    Feeding run;
    Conversion conv(path, flags);
    const size_t len = input.size();
    size_t pos = 0;
    size_t avail = std::min(len, schedule.chunk());
    size_t room = schedule.room();
    for (int calls = 0;; ++calls) {
        if (calls == 100000) {
            ADD_FAILURE() << "the conversion makes no progress";
            break;
        }
        Outcome o = one_call(conv, input, pos, avail, room);
        pos += o.consumed;
        run.output.insert(run.output.end(), o.out.begin(), o.out.end());
        const bool progressed = o.consumed != 0 || !o.out.empty();
        const int error = o.result == kFail ? o.error : 0;
        run.calls.push_back(std::move(o));

        bool on_boundary = false;
        for (const auto &[offset, out_bytes] : want.boundaries)
            if (offset == pos) {
                on_boundary = true;
                if (want.exact_output) {
                    EXPECT_EQ(run.output.size(), out_bytes) << "output so far, at input offset " << pos;
                }
            }
        EXPECT_TRUE(on_boundary) << "stopped inside a character at input offset " << pos;
        if (::testing::Test::HasFailure()) break;

        if (error == 0) {
            if (avail == len) break;
            avail = std::min(len, avail + schedule.chunk());
            room = schedule.room();
        } else if (error == E2BIG) {
            // Fresh room; more of it when the last offer took nothing.
            size_t next = schedule.room();
            room = progressed ? next : std::max(next, 2 * room + 4);
        } else if (error == EINVAL && avail < len) {
            avail = std::min(len, avail + std::max<size_t>(1, schedule.chunk()));
            room = schedule.room();
        } else {
            run.error = error;  // EILSEQ, or EINVAL at the end of all input
            break;
        }
    }
    run.stop = pos;
    // At the end of its data the caller flushes what the conversion holds.
    run.calls.push_back(flush_call(conv));
    run.output.insert(run.output.end(), run.calls.back().out.begin(), run.calls.back().out.end());
    return run;
}

// The reference: the whole input in one call with ample room, then a flush.
Outcome convert_whole(Path path, int32_t flags, const Bytes &input) {
    Conversion conv(path, flags);
    Outcome whole = one_call(conv, input, 0, input.size(), 96 * input.size() + 8);
    const Outcome flushed = flush_call(conv);
    whole.out.insert(whole.out.end(), flushed.out.begin(), flushed.out.end());
    return whole;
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

        const Outcome whole = convert_whole(Path::module, flags, sample.input);
        EXPECT_EQ(whole.consumed, want.stop);
        EXPECT_EQ(whole.result == kFail ? whole.error : 0, want.error);
        if (want.exact_output) {
            EXPECT_EQ(whole.out.size(), want.boundaries.back().second);
        }
        const Outcome slots = convert_whole(Path::slots, flags, sample.input);
        EXPECT_TRUE(slots == whole) << "module: " << describe(whole) << "; slot path: " << describe(slots);

        RandomSchedule module_schedule(schedule_seed), slots_schedule(schedule_seed);
        const Feeding by_module = feed(Path::module, flags, sample.input, want, module_schedule);
        const Feeding by_slots = feed(Path::slots, flags, sample.input, want, slots_schedule);
        for (const Feeding *run : {&by_module, &by_slots}) {
            SCOPED_TRACE(run == &by_module ? "module, chunked" : "slot path, chunked");
            EXPECT_EQ(run->stop, whole.consumed);
            EXPECT_EQ(run->error, whole.result == kFail ? whole.error : 0);
            EXPECT_EQ(hex(run->output), hex(whole.out));
        }
        EXPECT_EQ(by_module.calls.size(), by_slots.calls.size());
        for (size_t i = 0; i < std::min(by_module.calls.size(), by_slots.calls.size()); ++i)
            if (!(by_module.calls[i] == by_slots.calls[i])) {
                ADD_FAILURE() << "call " << i << " differs: module " << describe(by_module.calls[i]) << "; slot path "
                              << describe(by_slots.calls[i]);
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
        const Outcome whole = convert_whole(Path::module, flags, s.input);
        EXPECT_EQ(whole.consumed, want.stop);
        for (Path path : {Path::module, Path::slots}) {
            for (size_t window : {4, 5, 7, 8, 24, 25, 1000}) {
                for (size_t at = 0; at <= s.input.size(); ++at) {
                    SCOPED_TRACE(::testing::Message() << (path == Path::module ? "module" : "slot path") << ", window "
                                                      << window << ", split at " << at);
                    SplitSchedule schedule(at, window);
                    const Feeding run = feed(path, flags, s.input, want, schedule);
                    EXPECT_EQ(run.stop, whole.consumed);
                    EXPECT_EQ(run.error, whole.result == kFail ? whole.error : 0);
                    EXPECT_EQ(hex(run.output), hex(whole.out));
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

}  // namespace
