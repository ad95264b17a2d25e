// SPDX-License-Identifier: MIT
// The pair loops against the engine's loop through the descriptor slots.
//
// Input: byte 0 chooses the pair, byte 1 the kernel level (among those this
// CPU runs), bytes 2-3 the behaviour bits, byte 4 one-shot mode (bit 0),
// bytes 5-6 the seed of the schedule of chunks and output rooms; the rest is
// the text.  Two engine states convert it call by call: one bound to the
// pair's own descriptors, which the pair loop at the chosen level converts
// for, and one bound to a copy of the source descriptor, for which the engine
// finds no pair loop and reads every character through the slots.  Then both
// flush.  Every call must give the same result, errno, consumed input, output
// bytes and state (_errno, non-identical count, held escape), else the
// target aborts with both outcomes and the flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/kernel_levels.h"
#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/generic_iconv.h"
#include "icv/icv_module.h"

const pair_loop_table generic_iconv_pair_loops = {icvfuzz::kAllPairLoops,
                                                  icvfuzz::kAllPairLoopCount};

namespace {

using icvfuzz::Context;
using icvfuzz::Outcome;

// Copies of the source descriptors: a state bound to one converts through
// the slots, as the lookup of pair loops compares addresses.
const encoding_desc kSlotGb18030 = gb18030_desc;
const encoding_desc kSlotGb18030_2022 = gb18030_2022_desc;
const encoding_desc kSlotUtf8 = utf8_desc;
const encoding_desc kSlotUtf16 = utf16_desc;
const encoding_desc kSlotUtf16be = utf16be_desc;
const encoding_desc kSlotUtf16le = utf16le_desc;
const encoding_desc kSlotUtf32 = utf32_desc;
const encoding_desc kSlotUtf32be = utf32be_desc;
const encoding_desc kSlotUtf32le = utf32le_desc;
const encoding_desc kSlotUcs4be = ucs4be_desc;

struct Pair {
    const char *name;
    const encoding_desc *from;
    const encoding_desc *slot_from;
    const encoding_desc *to;
};

const Pair kPairs[] = {
    {"GB18030 -> UTF-8", &gb18030_desc, &kSlotGb18030, &utf8_desc},
    {"UTF-8 -> GB18030", &utf8_desc, &kSlotUtf8, &gb18030_desc},
    {"GB18030 -> UTF-16", &gb18030_desc, &kSlotGb18030, &utf16_desc},
    {"GB18030 -> UTF-16BE", &gb18030_desc, &kSlotGb18030, &utf16be_desc},
    {"GB18030 -> UTF-16LE", &gb18030_desc, &kSlotGb18030, &utf16le_desc},
    {"GB18030 -> UTF-32", &gb18030_desc, &kSlotGb18030, &utf32_desc},
    {"GB18030 -> UTF-32BE", &gb18030_desc, &kSlotGb18030, &utf32be_desc},
    {"GB18030 -> UTF-32LE", &gb18030_desc, &kSlotGb18030, &utf32le_desc},
    {"GB18030 -> UCS-4BE", &gb18030_desc, &kSlotGb18030, &ucs4be_desc},
    {"GB18030-2022 -> UTF-8", &gb18030_2022_desc, &kSlotGb18030_2022, &utf8_desc},
    {"GB18030-2022 -> UTF-16", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16_desc},
    {"GB18030-2022 -> UTF-16BE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16be_desc},
    {"GB18030-2022 -> UTF-16LE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf16le_desc},
    {"GB18030-2022 -> UTF-32", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32_desc},
    {"GB18030-2022 -> UTF-32BE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32be_desc},
    {"GB18030-2022 -> UTF-32LE", &gb18030_2022_desc, &kSlotGb18030_2022, &utf32le_desc},
    {"UTF-8 -> GB18030-2022", &utf8_desc, &kSlotUtf8, &gb18030_2022_desc},
    {"UTF-16 -> GB18030", &utf16_desc, &kSlotUtf16, &gb18030_desc},
    {"UTF-16 -> GB18030-2022", &utf16_desc, &kSlotUtf16, &gb18030_2022_desc},
    {"UTF-16BE -> GB18030", &utf16be_desc, &kSlotUtf16be, &gb18030_desc},
    {"UTF-16BE -> GB18030-2022", &utf16be_desc, &kSlotUtf16be, &gb18030_2022_desc},
    {"UTF-16LE -> GB18030", &utf16le_desc, &kSlotUtf16le, &gb18030_desc},
    {"UTF-16LE -> GB18030-2022", &utf16le_desc, &kSlotUtf16le, &gb18030_2022_desc},
    {"UTF-32 -> GB18030", &utf32_desc, &kSlotUtf32, &gb18030_desc},
    {"UTF-32 -> GB18030-2022", &utf32_desc, &kSlotUtf32, &gb18030_2022_desc},
    {"UTF-32BE -> GB18030", &utf32be_desc, &kSlotUtf32be, &gb18030_desc},
    {"UTF-32BE -> GB18030-2022", &utf32be_desc, &kSlotUtf32be, &gb18030_2022_desc},
    {"UTF-32LE -> GB18030", &utf32le_desc, &kSlotUtf32le, &gb18030_desc},
    {"UTF-32LE -> GB18030-2022", &utf32le_desc, &kSlotUtf32le, &gb18030_2022_desc},
    {"UCS-4BE -> GB18030", &ucs4be_desc, &kSlotUcs4be, &gb18030_desc},
    {"UCS-4BE -> GB18030-2022", &ucs4be_desc, &kSlotUcs4be, &gb18030_2022_desc},
};
constexpr size_t kPairCount = sizeof kPairs / sizeof kPairs[0];

// Every bit that has an effect, in the order of the bits of the input's word.
constexpr uint32_t kFlagBits[] = {FLAG_SKIP_NUL,    FLAG_ILLEGAL_REPLACE,     FLAG_ILLEGAL_DISCARD,
                                  FLAG_ILLEGAL_HEX, FLAG_RESTORE_ILLEGAL_HEX, FLAG_NON_ID_DISCARD,
                                  FLAG_NON_ID_HEX,  FLAG_RESTORE_NON_ID_HEX,  FLAG_TRANSLITERATE};

uint32_t flags_of(unsigned word) {
    uint32_t flags = 0;
    for (size_t i = 0; i < sizeof kFlagBits / sizeof kFlagBits[0]; ++i)
        if (word & (1u << i)) flags |= kFlagBits[i];
    return flags;
}

// A hand-built engine state, as a module's open makes one.
class State {
public:
    State(const encoding_desc *from, const encoding_desc *to, uint32_t flags, bool one_shot) {
        st_.from_enc = from;
        st_.to_enc = to;
        if (_generic_iconv_open(&st_) != 1) std::abort();
        st_.flags = flags;
        st_.via_iconvstr = one_shot ? 1 : 0;
    }
    ~State() { _generic_iconv_close(&st_); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    generic_iconv_state *get() { return &st_; }

private:
    generic_iconv_state st_{};
};

// What a call leaves in the state beside its outcome.
std::string state_of(const generic_iconv_state *st) {
    std::string s = "_errno " + std::to_string(st->_errno) + " non_id_count " +
                    std::to_string(st->non_id_count) + " hex_restored " +
                    std::to_string(st->hex_restored) + " saved_bytes_len " +
                    std::to_string(st->saved_bytes_len) + " held [";
    for (size_t i = 0; i < st->hex_buf_len && i < 6; ++i) {
        if (i != 0) s += ' ';
        s += std::to_string(st->hex_buf[i]);
    }
    s += ']';
    return s;
}

void expect_same(const Context &c, const Outcome &loop, const Outcome &slots,
                 generic_iconv_state *a, generic_iconv_state *b) {
    if (icvfuzz::tracing())
        std::fprintf(stderr, "call #%d %s\n    -> %s, %s\n", c.call, c.what.c_str(),
                     icvfuzz::describe(loop).c_str(), state_of(a).c_str());
    const bool same = loop.result == slots.result && loop.error == slots.error &&
                      loop.consumed == slots.consumed && loop.output == slots.output &&
                      state_of(a) == state_of(b);
    if (!same)
        icvfuzz::fail(c, "the pair loop and the loop through the slots differ\n    pair loop " +
                             icvfuzz::describe(loop) + ", " + state_of(a) + "\n    slots     " +
                             icvfuzz::describe(slots) + ", " + state_of(b));
}

// Output room for a call: none or a few bytes, whole code units of 2, 3 or 4
// bytes plus a little (where a kernel's room check bites), or ample.
size_t room_for(icvfuzz::Rng &rng, size_t window) {
    switch (rng.below(6)) {
    case 0: return rng.below(9);
    case 1: return rng.below(80);
    case 2: return (2 + rng.below(3)) * rng.below(48) + rng.below(3);
    case 3: return (2 + rng.below(3)) * window + rng.below(4);
    default: return 32 * window + 16;
    }
}

// A chunk of the input left: all of it, a few bytes, or any part.
size_t window_for(icvfuzz::Rng &rng, size_t left) {
    switch (rng.below(4)) {
    case 0: return left;
    case 1: return rng.below(left < 8 ? left + 1 : 9);
    default: return rng.below(left + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr size_t kHeader = 7;
    if (size < kHeader) return 0;
    const Pair &pair = kPairs[data[0] % kPairCount];
    const kernel_level level = icvfuzz::pick_level(data[1]);
    const uint32_t flags = flags_of(data[2] | data[3] << 8);
    const bool one_shot = data[4] & 1;
    icvfuzz::Rng rng(data[5] | data[6] << 8);
    const unsigned char *text = data + kHeader;
    const size_t len = size - kHeader;

    State loop_state(pair.from, pair.to, flags, one_shot);
    State slot_state(pair.slot_from, pair.to, flags, one_shot);
    const icvfuzz::IconvFn loop_fn = icvfuzz::kLevelIconv[level];
    const icvfuzz::IconvFn slot_fn = [](void *cd, const char **in, size_t *il, char **out,
                                        size_t *ol) {
        return _generic_iconv(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
    };
    std::string path = std::string(pair.name) + ", level " + std::to_string(level) +
                       (one_shot ? ", one-shot" : "");
    Context c;
    c.target = "pair_loops";
    c.path = path.c_str();
    c.flags = flags;

    // A caller that makes no progress moves on by one byte, as a tolerant
    // host skips a byte it cannot convert.
    size_t pos = 0;
    int stuck = 0;
    for (; pos < len && c.call < 2000; ++c.call) {
        const size_t window = window_for(rng, len - pos);
        const size_t room = room_for(rng, window);
        c.what = "convert [" + std::to_string(pos) + ", +" + std::to_string(window) + ") into " +
                 std::to_string(room);
        Outcome a =
            icvfuzz::checked_convert(c, loop_fn, loop_state.get(), text + pos, window, room);
        Outcome b =
            icvfuzz::checked_convert(c, slot_fn, slot_state.get(), text + pos, window, room);
        expect_same(c, a, b, loop_state.get(), slot_state.get());
        pos += a.consumed;
        if (a.consumed == 0 && a.output.empty() && ++stuck >= 3) {
            ++pos;
            stuck = 0;
        }
    }
    for (int flushes = 0; flushes < 8; ++flushes, ++c.call) {
        const size_t room = rng.below(2) ? rng.below(40) : 256;
        c.what = "flush into " + std::to_string(room);
        Outcome a = icvfuzz::checked_flush(c, loop_fn, loop_state.get(), room);
        Outcome b = icvfuzz::checked_flush(c, slot_fn, slot_state.get(), room);
        expect_same(c, a, b, loop_state.get(), slot_state.get());
        if (a.result != icvfuzz::kFail) break;
    }
    return 0;
}
