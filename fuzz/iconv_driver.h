/* SPDX-License-Identifier: MIT */
// The body of the two _icv_iconv fuzz targets (one per direction).
//
// Input layout: two bytes of behaviour word (low byte first), two bytes of
// schedule seed, then the text to convert.  Each input runs three passes:
//
//  A. one call with ample room, then a flush, through the module's entry
//     points and through the engine's general path (descriptors it does not
//     recognise, so no specialised loop is chosen);
//  B. the same text in chunks and rooms chosen by the seed, as a careful
//     caller would feed it (E2BIG: more room; EINVAL: a longer chunk; EILSEQ:
//     stop), then a flush; the bytes written in all and the stop must equal
//     pass A's, escapes split across calls included;
//  C. a hostile schedule on one conversion: flag changes through the control
//     requests, resets, flushes in the middle, rooms of 0 to a few bytes, and
//     illegal bytes skipped by the caller.
//
// Every call is checked against the model (fuzz/conversion_model.h) and for
// the invariants of checked_convert.
#pragma once

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "fuzz/kernel_levels.h"

extern "C" const encoding_desc gb18030_desc;
extern "C" const encoding_desc ucs4be_desc;
extern "C" const encoding_desc gbk_desc;
extern "C" const encoding_desc utf8_desc;

namespace icvfuzz {

// A copy of a descriptor whose function slots forward to the original after
// checking what the engine hands them.  The engine does not know these
// records, so it runs its general loop on them.
template <int Tag>
struct Forwarding {
    static inline const encoding_desc *orig = nullptr;
    static inline encoding_desc desc{};

    [[noreturn]] static void broken(const char *what) {
        std::fprintf(stderr, "\n*** engine broke a slot contract: %s\n", what);
        std::abort();
    }
    static int32_t read_char(generic_iconv_state *st, const unsigned char *in, size_t left,
                             uint32_t *inc) {
        if (in == nullptr || left == 0) broken("read_char given no input");
        return orig->read_char(st, in, left, inc);
    }
    static int32_t read_wchar(generic_iconv_state *st, const unsigned char *in, size_t left,
                              uint32_t *inc) {
        if (in == nullptr || left == 0) broken("read_wchar given no input");
        return orig->read_wchar(st, in, left, inc);
    }
    static int32_t output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                               size_t left) {
        if (out == nullptr && left != 0) broken("output_char given room but no buffer");
        return orig->output_char(st, inc, out, left);
    }
    static int32_t output_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                                size_t left) {
        if (out == nullptr && left != 0) broken("output_wchar given room but no buffer");
        return orig->output_wchar(st, inc, out, left);
    }
    static int32_t inc_to_ucs4(uint32_t *ucs4, size_t *len, uint32_t inc) {
        return orig->inc_to_ucs4(ucs4, len, inc);
    }
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        if (len != 4) broken("ucs4_to_inc given other than one value");
        return orig->ucs4_to_inc(inc, ucs4, len);
    }
    static int32_t hex_to_int(uint32_t inc) { return orig->hex_to_int(inc); }

    static const encoding_desc *get(const encoding_desc *original) {
        if (orig == nullptr) {
            orig = original;
            desc = *original;
            desc.read_char = read_char;
            desc.output_char = output_char;
            if (original->read_wchar) desc.read_wchar = read_wchar;
            if (original->output_wchar) desc.output_wchar = output_wchar;
            desc.inc_to_ucs4 = inc_to_ucs4;
            desc.ucs4_to_inc = ucs4_to_inc;
            desc.hex_to_int = hex_to_int;
        }
        return &desc;
    }
};

inline const encoding_desc *general_desc(Side s) {
    switch (s) {
    case Side::ucs4be: return Forwarding<1>::get(&ucs4be_desc);
    case Side::gbk: return Forwarding<2>::get(&gbk_desc);
    case Side::utf8: return Forwarding<3>::get(&utf8_desc);
    default: return Forwarding<0>::get(&gb18030_desc);
    }
}

inline size_t engine_iconv(void *cd, const char **in, size_t *il, char **out, size_t *ol) {
    return _generic_iconv(static_cast<generic_iconv_state *>(cd), in, il, out, ol);
}

// One conversion, through the module's entry points or the general path.
class Conversion {
public:
    // level >= 0: through the entry points' state, with the pair loop's
    // kernels at that level (kernel_levels.h).
    Conversion(Side from, Side to, uint32_t flags, bool general, int level = -1)
        : general_(general), level_(level) {
        // No module reads or writes the dense form: only the engine can.
        if (from == Side::gb18030_dense || to == Side::gb18030_dense) general_ = general = true;
        if (general) {
            auto *st =
                static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
            st->from_enc = general_desc(from);
            st->to_enc = general_desc(to);
            st->from_wchar = from == Side::gb18030_dense;
            st->to_wchar = to == Side::gb18030_dense;
            if (_generic_iconv_open(st) != 1) {
                std::fprintf(stderr, "engine set-up failed\n");
                std::abort();
            }
            st->flags = flags;
            cd_ = st;
        } else {
            cd_ = _icv_open_attr(static_cast<int32_t>(flags), nullptr);
            if (cd_ == reinterpret_cast<void *>(-1)) {
                std::fprintf(stderr, "_icv_open_attr failed\n");
                std::abort();
            }
        }
    }
    ~Conversion() {
        if (general_) {
            auto *st = static_cast<generic_iconv_state *>(cd_);
            _generic_iconv_close(st);
            std::free(st);
        } else {
            _icv_close(cd_);
        }
    }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    void *cd() const { return cd_; }
    IconvFn fn() const {
        if (general_) return engine_iconv;
        return level_ >= 0 ? kLevelIconv[level_] : _icv_iconv;
    }
    const char *name() const {
        static const char *const levels[] = {"pair loop at the scalar level", "pair loop at SSE2",
                                             "pair loop at AVX2", "pair loop at AVX-512"};
        if (general_) return "engine general loop";
        return level_ >= 0 ? levels[level_] : "module entry points";
    }

private:
    bool general_;
    int level_;
    void *cd_;
};

inline size_t ample_room(size_t n) { return 24 * n + 64; }

// Rooms worth trying: none, less than one character, one or a few
// characters, one escape run more or less, room for a number of whole
// four-byte characters and a little (so that blocks of the fast paths meet
// the end of the room at every offset), a part of what the rest needs, or
// plenty.
inline size_t pick_room(Rng &rng, size_t left) {
    static const size_t special[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 23, 24, 25, 95, 96, 97};
    switch (rng.below(7)) {
    case 0: return special[rng.below(sizeof special / sizeof special[0])];
    case 1: return 1 + rng.below(16);
    case 2: return 4 * (1 + rng.below(48)) + rng.below(4);
    case 3: return 1 + rng.below(256);
    case 4: return 4 * left / (1 + rng.below(4)) + rng.below(4);
    default: return ample_room(left);
    }
}

inline size_t pick_chunk(Rng &rng, size_t left) {
    if (left == 0) return 0;
    switch (rng.below(3)) {
    case 0: return 1 + rng.below(left < 8 ? left : 8);
    case 1: return 1 + rng.below(left);
    default: return left;
    }
}

// What a target fuzzes.
struct Config {
    const char *target;
    Side from;
    Side to;
    // Bits the schedule may set; the rest stay clear.
    uint32_t flag_mask = 0xFFFFFFFFu;
};

struct Run {
    Bytes output;     // everything written, flush included
    size_t stop = 0;  // input bytes consumed when the run ended
    int error = 0;    // 0, EINVAL or EILSEQ: how the conversion ended
    size_t result = 0;
};

inline Run one_call(const Config &cfg, uint32_t flags, bool general, const Bytes &text,
                    int level = -1) {
    Conversion conv(cfg.from, cfg.to, flags, general, level);
    Model model(cfg.from, cfg.to);
    model.flags = flags;
    Context c{cfg.target, conv.name(), flags, 1, "one call with ample room"};
    Outcome want = model.convert(text.data(), text.size(), ample_room(text.size()));
    Outcome got =
        checked_convert(c, conv.fn(), conv.cd(), text.data(), text.size(), ample_room(text.size()));
    expect_same(c, got, want, false);
    if (got.result == kFail && got.error == E2BIG) fail(c, "E2BIG with ample room");
    Run run{got.output, got.consumed, got.result == kFail ? got.error : 0, got.result};
    c.call = 2;
    c.what = "flush with ample room";
    Outcome fwant = model.flush(64);
    Outcome fgot = checked_flush(c, conv.fn(), conv.cd(), 64);
    expect_same(c, fgot, fwant, true);
    run.output.insert(run.output.end(), fgot.output.begin(), fgot.output.end());
    return run;
}

inline Run careful_caller(const Config &cfg, uint32_t flags, bool general, const Bytes &text,
                          Rng &rng, int level = -1) {
    Conversion conv(cfg.from, cfg.to, flags, general, level);
    Model model(cfg.from, cfg.to);
    model.flags = flags;
    Context c{cfg.target, conv.name(), flags, 0, ""};
    Run run;
    size_t pos = 0;
    size_t give = 0;  // grows after EINVAL until the character is whole
    // After `limit` calls the caller stops playing and gives everything, so
    // that the run always reaches the end of the text.
    const size_t limit = 64 + 8 * text.size();
    for (size_t calls = 0; calls < limit + text.size() + 4; ++calls) {
        size_t avail = text.size() - pos;
        if (avail == 0) break;
        bool patient = calls >= limit;
        size_t chunk = patient ? avail : pick_chunk(rng, avail);
        give = give ? (give + chunk < avail ? give + chunk : avail) : chunk;
        size_t room = patient ? ample_room(avail) : pick_room(rng, avail);
        ++c.call;
        c.what = "convert " + std::to_string(give) + " bytes at offset " + std::to_string(pos) +
                 " into " + std::to_string(room) + ": " + hex(text.data() + pos, give, 32);
        Outcome want = model.convert(text.data() + pos, give, room);
        Outcome got = checked_convert(c, conv.fn(), conv.cd(), text.data() + pos, give, room);
        expect_same(c, got, want, false);
        pos += got.consumed;
        run.output.insert(run.output.end(), got.output.begin(), got.output.end());
        if (got.result != kFail || got.error == E2BIG) {
            give = 0;
        } else if (got.error == EINVAL && give < avail) {
            give -= got.consumed;  // keep the incomplete tail and add more
        } else {
            run.error = got.error;
            break;
        }
    }
    run.stop = pos;
    for (int tries = 0; tries < 8; ++tries) {
        size_t room = tries == 7 ? 64 : pick_room(rng, 1);
        ++c.call;
        c.what = "flush into " + std::to_string(room);
        Outcome want = model.flush(room);
        Outcome got = checked_flush(c, conv.fn(), conv.cd(), room);
        expect_same(c, got, want, true);
        run.output.insert(run.output.end(), got.output.begin(), got.output.end());
        if (got.result != kFail) break;
    }
    return run;
}

inline void hostile_caller(const Config &cfg, uint32_t flags, bool general, const Bytes &text,
                           Rng &rng) {
    Conversion conv(cfg.from, cfg.to, flags, general);
    Model model(cfg.from, cfg.to);
    model.flags = flags;
    Context c{cfg.target, conv.name(), flags, 0, ""};
    size_t pos = 0;
    for (size_t calls = 0; calls < 64 + 8 * text.size(); ++calls) {
        size_t avail = text.size() - pos;
        ++c.call;
        c.flags = model.flags;
        switch (rng.below(12)) {
        case 0: {  // a new behaviour word, whole
            int32_t word = static_cast<int32_t>(rng.next() & cfg.flag_mask);
            if (rng.below(2)) word &= 0x7F03;
            c.what = "CTL_CHANGE_FLAGS " + std::to_string(word);
            if (_icv_iconvctl(conv.cd(), CTL_CHANGE_FLAGS, &word) != 0)
                fail(c, "CTL_CHANGE_FLAGS failed");
            model.flags = static_cast<uint32_t>(word);
            if (tracing())
                std::fprintf(stderr, "[%s] call #%d %s\n", c.path, c.call, c.what.c_str());
            int32_t back = 0;
            if (_icv_iconvctl(conv.cd(), CTL_QUERY_FLAGS, &back) != 0 || back != word)
                fail(c, "CTL_QUERY_FLAGS does not give the word back");
            continue;
        }
        case 1: {  // the discard pair
            int32_t on = static_cast<int32_t>(rng.below(3));
            c.what = "CTL_CHANGE_DISCARD " + std::to_string(on);
            if (_icv_iconvctl(conv.cd(), CTL_CHANGE_DISCARD, &on) != 0)
                fail(c, "CTL_CHANGE_DISCARD failed");
            model.flags =
                on ? model.flags | FLAG_DISCARD_PAIR : model.flags & ~uint32_t{FLAG_DISCARD_PAIR};
            if (tracing())
                std::fprintf(stderr, "[%s] call #%d %s\n", c.path, c.call, c.what.c_str());
            int32_t q = -1;
            if (_icv_iconvctl(conv.cd(), CTL_QUERY_DISCARD, &q) != 0 || q != (on ? 1 : 0))
                fail(c, "CTL_QUERY_DISCARD disagrees");
            continue;
        }
        case 2: {  // a plain reset, in one of its three spellings
            const char *none = nullptr;
            char *out = nullptr;
            size_t il = 5, ol = 5;
            size_t r;
            switch (rng.below(3)) {
            case 0: r = conv.fn()(conv.cd(), nullptr, &il, nullptr, &ol); break;
            case 1: r = conv.fn()(conv.cd(), &none, &il, nullptr, &ol); break;
            default: r = conv.fn()(conv.cd(), nullptr, &il, &out, &ol); break;
            }
            c.what = "plain reset";
            if (tracing())
                std::fprintf(stderr, "[%s] call #%d %s\n", c.path, c.call, c.what.c_str());
            if (r != 0 || il != 5 || ol != 5) fail(c, "plain reset failed or touched the counts");
            model.reset();
            continue;
        }
        case 3: {
            size_t room = pick_room(rng, 2);
            c.what = "flush into " + std::to_string(room);
            Outcome want = model.flush(room);
            expect_same(c, checked_flush(c, conv.fn(), conv.cd(), room), want, true);
            continue;
        }
        default: break;
        }
        if (avail == 0) break;
        size_t give = pick_chunk(rng, avail);
        size_t room = pick_room(rng, give);
        c.what = "convert " + std::to_string(give) + " bytes at offset " + std::to_string(pos) +
                 " into " + std::to_string(room) + ": " + hex(text.data() + pos, give, 32);
        Outcome want = model.convert(text.data() + pos, give, room);
        Outcome got = checked_convert(c, conv.fn(), conv.cd(), text.data() + pos, give, room);
        expect_same(c, got, want, false);
        pos += got.consumed;
        // A caller that skips what it cannot convert.
        if (got.result == kFail && got.error == EILSEQ) ++pos;
        if (got.result == kFail && got.error == EINVAL && give == avail) ++pos;
    }
}

// Text that converted cleanly (no policy, nothing non-identical) converts back
// to itself, less the UCS-4 byte-order marks that the reader skips.
inline void round_trip(const Config &cfg, const Bytes &text, const Run &there) {
    if (cfg.to == Side::ucs4be) {
        // U+FFFE and U+FFFF have GB18030 codes but the UCS-4 reader refuses them.
        for (size_t i = 0; i + 4 <= there.output.size(); i += 4)
            if (there.output[i] == 0 && there.output[i + 1] == 0 && there.output[i + 2] == 0xFF &&
                there.output[i + 3] >= 0xFE)
                return;
    }
    Bytes expect;
    if (cfg.from == Side::ucs4be) {
        for (size_t i = 0; i + 4 <= text.size(); i += 4)
            if (!(text[i] == 0 && text[i + 1] == 0 && text[i + 2] == 0xFE && text[i + 3] == 0xFF))
                expect.insert(expect.end(), text.begin() + static_cast<long>(i),
                              text.begin() + static_cast<long>(i) + 4);
    } else {
        expect = text;
    }
    Config back{cfg.target, cfg.to, cfg.from, cfg.flag_mask};
    Run again = one_call(back, 0, true, there.output);
    if (again.error != 0 || again.output != expect) {
        Context c{cfg.target, "engine general loop", 0, 0, "round trip"};
        fail(c, "does not convert back to the input\n    in:   " + hex(expect) +
                    "\n    out:  " + hex(there.output) + "\n    back: " + hex(again.output));
    }
}

inline void run_iconv_input(const Config &cfg, const uint8_t *data, size_t size) {
    if (size < 4) return;
    uint32_t flags = (uint32_t{data[0]} | uint32_t{data[1]} << 8) & cfg.flag_mask;
    uint64_t seed = uint64_t{data[2]} | uint64_t{data[3]} << 8;
    Bytes text(data + 4, data + size);

    Run module = one_call(cfg, flags, false, text);
    Run general = one_call(cfg, flags, true, text);
    if (module.output != general.output || module.stop != general.stop ||
        module.error != general.error) {
        Context c{cfg.target, "both", flags, 0, "one call"};
        fail(c,
             "module and general loop differ: " + hex(module.output) + " / " + hex(general.output));
    }
    if ((flags & 0x7F03) == 0 && module.error == 0 && module.result == 0)
        round_trip(cfg, text, module);

    // The pair loop at a kernel level the seed picks, in one call and below
    // in chunks: the same as the module at its own level.
    const int level = pick_level(static_cast<unsigned>(seed >> 1));
    Run at_level = one_call(cfg, flags, false, text, level);
    if (at_level.output != module.output || at_level.stop != module.stop ||
        at_level.error != module.error) {
        Context c{cfg.target, "both", flags, 0, "one call"};
        fail(c, "kernel level " + std::to_string(level) + " differs from the module: " +
                    hex(at_level.output) + " / " + hex(module.output));
    }

    Rng rng(seed ^ uint64_t{size} << 20);
    Run chunked = careful_caller(cfg, flags, seed & 1, text, rng, (seed & 1) ? -1 : level);
    {
        if (chunked.output != module.output || chunked.stop != module.stop ||
            chunked.error != module.error) {
            Context c{cfg.target, seed & 1 ? "engine general loop" : "module entry points", flags,
                      0, "careful chunked caller"};
            fail(c, "chunked conversion differs from one call: stop " +
                        std::to_string(chunked.stop) + " vs " + std::to_string(module.stop) +
                        ", error " + std::to_string(chunked.error) + " vs " +
                        std::to_string(module.error) + "\n    one call: " + hex(module.output) +
                        "\n    chunked:  " + hex(chunked.output));
        }
    }

    hostile_caller(cfg, flags, (seed >> 1) & 1, text, rng);
}

}  // namespace icvfuzz
