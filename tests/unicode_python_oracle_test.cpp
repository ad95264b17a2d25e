// SPDX-License-Identifier: MIT
// The Unicode forms against Python's codecs (tests/data/unicode_forms_oracle.py):
// every scalar value written in each form gives Python's bytes and reads
// back, and random malformed input reads as Python's strict decoders read it:
// the same characters, the same illegal subsequences with the same lengths,
// the same tail cut by the end of the input.  From that division of the input
// the output, bytes consumed and error under every policy follow.
//
// Python writes the unsuffixed forms with a mark in the machine's order; ours
// write a big-endian mark, so their expected bytes are the mark and Python's
// big-endian bytes, and Python's own output is read back as well.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/python_oracle.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using icvtest::CallResult;
using icvtest::hex;
using icvtest::kFail;
using unicodetest::Form;
using unicodetest::Text;
using unicodetest::Unit;

bool have_python() {
    static const bool found = std::system("command -v python3 >/dev/null 2>&1") == 0;
    return found;
}

// The oracle's stdout for the arguments, or nothing (and a failure) when it
// fails.
std::optional<Bytes> oracle(const std::string &args) {
    return icvtest::run_python_oracle("unicode_forms_oracle.py", args);
}

// A UTF-32BE source of its own, so that a UTF-32BE target is not a copy of
// the codes read.
const encoding_desc kUtf32beSource = utf32be_desc;

CallResult convert(const encoding_desc *from, const encoding_desc *to, const Bytes &in) {
    generic_iconv_state *st = icvtest::open_state(from, to);
    CallResult r = icvtest::engine_call(st, in, in.size() * 4 + 16);
    icvtest::close_state(st);
    return r;
}

// Where two long byte strings first differ, for a readable failure.
std::string difference(const Bytes &got, const Bytes &want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i == got.size() && i == want.size()) return "";
    auto around = [i](const Bytes &b) {
        const size_t from = i < 8 ? 0 : i - 8;
        return hex(Bytes(b.begin() + static_cast<long>(std::min(from, b.size())),
                         b.begin() + static_cast<long>(std::min(i + 8, b.size()))));
    };
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at " + std::to_string(i) + ": got ... " + around(got) +
           " ..., want ... " + around(want) + " ...";
}

// ---------------------------------------------------------------------------
// Every scalar value

Bytes every_scalar_utf32be() {
    std::vector<uint32_t> cps;
    for (uint32_t c = 0; c < 0x110000; ++c)
        if (c < 0xD800 || c > 0xDFFF) cps.push_back(c);
    return unicodetest::encode(unicodetest::kUtf32be, cps);
}

TEST(PythonOracle, EveryScalarValueInEachFormIsPythonsBytesAndReadsBack) {
    if (!have_python()) GTEST_SKIP() << "python3 not found: no oracle to check against";
    const Bytes all = every_scalar_utf32be();
    for (const Form *f : unicodetest::kForms) {
        SCOPED_TRACE(f->name);
        const std::optional<Bytes> python = oracle(std::string("encode ") + f->python_codec);
        ASSERT_TRUE(python.has_value());
        Bytes want = f->marked ? unicodetest::mark(*f) : Bytes{};
        want.insert(want.end(), python->begin(), python->end());

        const CallResult written = convert(&kUtf32beSource, f->desc, all);
        EXPECT_EQ(written.result, 0u);
        EXPECT_EQ(difference(written.output, want), "") << "writing every scalar value";

        const CallResult read = convert(f->desc, &unicodetest::kUtf32beTarget, want);
        EXPECT_EQ(read.result, 0u);
        EXPECT_EQ(difference(read.output, all), "") << "reading them back";

        if (f->marked) {
            const std::optional<Bytes> own =
                oracle(std::string("encode ") +
                       (f->family == unicodetest::Family::utf16 ? "utf-16" : "utf-32"));
            ASSERT_TRUE(own.has_value());
            const CallResult read_own = convert(f->desc, &unicodetest::kUtf32beTarget, *own);
            EXPECT_EQ(read_own.result, 0u);
            EXPECT_EQ(difference(read_own.output, all), "")
                << "reading Python's output, with its mark";
        }
    }
}

// ---------------------------------------------------------------------------
// Random malformed input

using Rng = std::mt19937;

uint32_t pick(Rng &rng, uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
}

uint32_t random_scalar(Rng &rng) {
    switch (pick(rng, 0, 4)) {
    case 0: return pick(rng, 0, 0x7F);
    case 1: return pick(rng, 0x80, 0x7FF);
    case 2: {
        const uint32_t c = pick(rng, 0x800, 0xFFFF - 0x800);
        return c < 0xD800 ? c : c + 0x800;
    }
    case 3: return pick(rng, 0x10000, 0x10FFFF);
    default: {
        static const uint32_t edges[] = {0,      0x7F,   0x80,   0x7FF,  0x800,   0xD7FF,  0xE000,
                                         0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x10FFFF};
        return edges[pick(rng, 0, sizeof edges / sizeof edges[0] - 1)];
    }
    }
}

// Code units of the form's family, well-formed or not.
std::vector<uint32_t> random_units(const Form &f, Rng &rng) {
    std::vector<uint32_t> units;
    const uint32_t count = pick(rng, 0, 24);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = pick(rng, 0, 9);
        if (kind < 5) {
            const std::vector<uint32_t> one = unicodetest::units_of(f, random_scalar(rng));
            units.insert(units.end(), one.begin(), one.end());
            continue;
        }
        switch (f.family) {
        case unicodetest::Family::utf8:
            if (kind < 7) {  // a lead byte of any kind and up to three continuations
                units.push_back(pick(rng, 0xC0, 0xFF));
                for (uint32_t n = pick(rng, 0, 3); n > 0; --n)
                    units.push_back(pick(rng, 0x80, 0xBF));
            } else {
                units.push_back(pick(rng, 0x80, 0xFF));
            }
            break;
        case unicodetest::Family::utf16: units.push_back(pick(rng, 0xD800, 0xDFFF)); break;
        case unicodetest::Family::utf32:
            units.push_back(kind < 7   ? pick(rng, 0xD800, 0xDFFF)
                            : kind < 9 ? pick(rng, 0x110000, 0x11FFFF)
                                       : pick(rng, 0, 0xFFFFFFFF));
            break;
        }
    }
    return units;
}

struct Sample {
    Form layout;  // the form in the byte order of the sample's text
    Bytes bytes;
    size_t mark_len = 0;  // a leading mark that the reader consumes
};

Sample random_sample(const Form &f, Rng &rng) {
    Sample s{f, {}, 0};
    if (f.marked) {  // always a mark: without one Python reads the machine's order
        s.layout.little_endian = pick(rng, 0, 1) == 1;
        s.bytes = unicodetest::mark(s.layout);
        s.mark_len = s.bytes.size();
    }
    const Bytes body = unicodetest::unit_bytes(s.layout, random_units(s.layout, rng));
    s.bytes.insert(s.bytes.end(), body.begin(), body.end());
    if (pick(rng, 0, 2) == 0) {  // the start of one more character, or of a unit
        const Bytes next = unicodetest::encode(s.layout, {random_scalar(rng)});
        s.bytes.insert(s.bytes.end(), next.begin(),
                       next.begin() + pick(rng, 0, static_cast<uint32_t>(next.size()) - 1));
    }
    return s;
}

// The oracle's reading of the samples, as texts.
std::optional<std::vector<Text>> python_texts(const std::vector<Sample> &samples,
                                              const char *codec) {
    char path[] = "/tmp/unicode_forms_oracle_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    Bytes blob;
    for (const Sample &s : samples) {
        const uint32_t n = static_cast<uint32_t>(s.bytes.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            blob.push_back(static_cast<unsigned char>(n >> shift));
        blob.insert(blob.end(), s.bytes.begin(), s.bytes.end());
    }
    const bool wrote = write(fd, blob.data(), blob.size()) == static_cast<ssize_t>(blob.size());
    close(fd);
    const std::optional<Bytes> reply =
        wrote ? oracle(std::string("decode ") + codec + " " + path) : std::nullopt;
    unlink(path);
    if (!reply) return std::nullopt;

    std::vector<Text> texts;
    size_t at = 0;
    auto word = [&]() {
        uint32_t w = 0;
        for (int i = 0; i < 4 && at < reply->size(); ++i) w = w << 8 | (*reply)[at++];
        return w;
    };
    for (const Sample &s : samples) {
        Text t;
        size_t pos = s.mark_len;
        if (s.mark_len)
            t.push_back(Unit{Unit::mark, 0,
                             Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<long>(pos))});
        for (uint32_t n = word(); n > 0; --n) {
            const uint32_t w = word();
            Unit u{Unit::character, w, {}};
            size_t len;
            if (w & 0x80000000u) {
                u.kind = Unit::illegal;
                len = w & 0xFFFF;
            } else if (w & 0x40000000u) {
                u.kind = Unit::cut;
                len = w & 0xFFFF;
            } else {
                len = unicodetest::encode(s.layout, {w}).size();
            }
            if (pos + len > s.bytes.size()) return std::nullopt;
            u.bytes.assign(s.bytes.begin() + static_cast<long>(pos),
                           s.bytes.begin() + static_cast<long>(pos + len));
            pos += len;
            t.push_back(u);
        }
        if (pos != s.bytes.size()) return std::nullopt;
        texts.push_back(t);
    }
    return texts;
}

TEST(PythonOracle, MalformedInputReadsAsPythonReadsIt) {
    if (!have_python()) GTEST_SKIP() << "python3 not found: no oracle to check against";
    uint32_t seed = 0x5EED0000u;
    for (const Form *f : unicodetest::kForms) {
        SCOPED_TRACE(f->name);
        Rng rng(seed++);
        std::vector<Sample> samples;
        for (int i = 0; i < 400; ++i) samples.push_back(random_sample(*f, rng));
        const char *codec = !f->marked                                ? f->python_codec
                            : f->family == unicodetest::Family::utf16 ? "utf-16"
                                                                      : "utf-32";
        const std::optional<std::vector<Text>> texts = python_texts(samples, codec);
        ASSERT_TRUE(texts.has_value()) << "the oracle's reading does not fit the samples";
        for (size_t i = 0; i < samples.size(); ++i) {
            for (uint32_t flags : unicodetest::kPolicies) {
                SCOPED_TRACE(unicodetest::policy_name(flags) + ": " + hex(samples[i].bytes));
                const unicodetest::Expected want =
                    unicodetest::expected_utf32be((*texts)[i], flags);
                const CallResult got = unicodetest::to_utf32be(f->desc, samples[i].bytes, flags);
                EXPECT_EQ(hex(got.output), hex(want.out));
                EXPECT_EQ(got.consumed, want.consumed);
                EXPECT_EQ(got.result, want.error ? kFail : 0);
                EXPECT_EQ(got.error, want.error);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace
