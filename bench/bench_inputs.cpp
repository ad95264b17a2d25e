// SPDX-License-Identifier: MIT
#include "bench_inputs.h"

#include <array>

namespace bench {

// The code space is 126 lead bytes of 190 trails each. The trail range 0x40-0xFE has a hole at
// 0x7F, so from t = 0x3F on the trail moves up by one: t = 62 gives 0x7E and t = 63 gives 0x80.
// Index 9026 is lead 0x81 + 47 = 0xB0 with t = 96, hence 0xB0A1. The index must be below
// TWO_BYTE_CODES, or the lead passes 0xFE.
std::string two_byte_code(uint32_t i) {
    uint32_t t = i % 190;
    std::string s;
    s += static_cast<char>(0x81 + i / 190);
    s += static_cast<char>(0x40 + t + (t >= 0x3F ? 1 : 0));
    return s;
}

// Splits k like a number with mixed digits: the last byte counts 10 values, the third 126, the
// second 10, so one step of the lead byte is worth 10 * 126 * 10 = 12600 codes. For k = 39419 the
// digits are 3, 1, 35 and 9, which gives 0x84 0x31 0xA4 0x39.
std::string four_byte_code(uint32_t k) {
    std::string s;
    s += static_cast<char>(0x81 + k / 12600);
    s += static_cast<char>(0x30 + k / 1260 % 10);
    s += static_cast<char>(0x81 + k / 10 % 126);
    s += static_cast<char>(0x30 + k % 10);
    return s;
}

namespace {

// Inverse of two_byte_code: trails from 0x80 on lose one for the hole at 0x7F. 0xB0A1 gives 47 *
// 190 + 97 - 1 = 9026. The trail must not be 0x7F itself, which would share its index with 0x80.
uint32_t two_byte_index(unsigned lead, unsigned trail) {
    return (lead - 0x81) * 190 + (trail - 0x40) - (trail >= 0x80 ? 1 : 0);
}

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    // The seed alone fixes the whole sequence. The multiplications and the sum wrap modulo 2^64,
    // which is defined for unsigned integers.
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be zero, since it is the divisor.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // Both ends are included: between(8, 100) can return 8 and 100.
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    // The top 53 bits, as many as a double holds exactly, are scaled to a value from 0 up to but
    // not including 1. So chance(0) is never true and chance(1) always is.
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

private:
    uint64_t s_;
};

// Kinds of two-byte character, drawn from ranges of codes.
enum class Kind { hanzi_common, hanzi_rare, fullwidth, gbk_extension };

// Appends characters to a text of at most `limit` bytes; the first character
// that does not fit ends it.
class Text {
public:
    // Keeps references to the filter, the generator and the output, so all three must outlive the
    // Text. The generator is shared with the function that fills the text, so the order of draws
    // on both sides decides the bytes.
    Text(const CodeFilter &filter, Rng &rng, size_t limit, Input &out)
        : filter_(filter), rng_(rng), limit_(limit), out_(out) {}

    bool done() const { return done_; }
    size_t chars() const { return out_.ascii + out_.two_byte + out_.four_byte; }

    // The counters move only when the character was stored, so they stay equal to what is in
    // out_.bytes.
    void ascii(char c) {
        if (fits(1)) {
            out_.bytes += c;
            out_.ascii += 1;
            column_ = c == '\n' ? 0 : column_ + 1;
        }
    }
    void ascii(const char *s) {
        for (; *s; ++s) ascii(*s);
    }
    // One word of ASCII prose or code, a space or line break before it.
    void word() {
        static const char *const words[] = {
            "the",     "conversion", "module",  "reads",   "GB18030", "bytes",    "and",
            "writes",  "UCS-4",      "values",  "in",      "order",   "each",     "call",
            "returns", "0",          "on",      "success", "error",   "input",    "output",
            "buffer",  "size_t",     "const",   "char",    "int",     "return",   "if",
            "for",     "while",      "static",  "struct",  "flags",   "state",    "table",
            "lookup",  "code",       "point",   "Unicode", "ASCII",   "two-byte", "stream",
            "host",    "library",    "iconv()", "open",    "close",   "If",       "It",
            "In",      "The",        "A",       "see",     "also",    "example",  "value",
            "this",    "that",       "is",      "are",     "by",      "with",     "from",
            "to",      "of",         "a",       "0x8140",  "E2BIG",   "errno",    "NULL",
            "{",       "}",          "=",       "==",      "42",      "README.md"};
        const char *w = words[rng_.below(sizeof words / sizeof words[0])];
        // Breaks the line once it is longer than 72 columns; at column 0 no separator is needed. A
        // word is written character by character, so the size limit can cut it in the middle.
        if (column_ > 72)
            ascii('\n');
        else if (column_ > 0)
            ascii(' ');
        ascii(w);
        if (rng_.chance(0.08)) ascii(rng_.chance(0.5) ? "," : ".");
    }
    // Draws again until the filter allows the code, so each kind needs at least one allowed code
    // for the loop to end. The draw comes before the test for room, so a finished text still
    // advances the generator.
    void two_byte(Kind kind) {
        uint32_t i;
        do {
            i = draw(kind);
        } while (!filter_.two_byte_ok[i]);
        if (fits(2)) {
            out_.bytes += two_byte_code(i);
            out_.two_byte += 1;
            column_ += 2;
        }
    }
    void four_byte() {
        uint32_t k;
        do {
            k = rng_.below(FOUR_BYTE_CODES);
        } while (!filter_.four_byte_ok[k]);
        if (fits(4)) {
            out_.bytes += four_byte_code(k);
            out_.four_byte += 1;
            column_ += 2;
        }
    }

private:
    // Once one character was refused, done_ stays set and shorter ones are refused as well. With a
    // limit of 10 and 8 bytes stored, a four-byte character ends the text at 8 bytes, even though
    // a two-byte one would still fit.
    bool fits(size_t n) {
        if (done_ || out_.bytes.size() + n > limit_) done_ = true;
        return !done_;
    }
    uint32_t draw(Kind kind) {
        switch (kind) {
        case Kind::hanzi_common:  // GB2312 level 1: 0xB0A1-0xD7F9
            for (;;) {
                unsigned lead = rng_.between(0xB0, 0xD7), trail = rng_.between(0xA1, 0xFE);
                // The last row stops at 0xD7F9, so 0xD7FA-0xD7FE are drawn again instead of
                // clamped, which keeps the remaining codes equally likely.
                if (lead != 0xD7 || trail <= 0xF9) return two_byte_index(lead, trail);
            }
        case Kind::hanzi_rare:  // GB2312 level 2: 0xD8A1-0xF7FE
            return two_byte_index(rng_.between(0xD8, 0xF7), rng_.between(0xA1, 0xFE));
        case Kind::fullwidth:  // 0xA1A2-0xA1FE and 0xA3A1-0xA3FE
            // Both lead bytes take trails from 0xA2 up, so neither 0xA1A1 nor 0xA3A1 is drawn.
            return two_byte_index(rng_.chance(0.5) ? 0xA1 : 0xA3, rng_.between(0xA2, 0xFE));
        case Kind::gbk_extension:  // lead bytes 0x81-0xA0, all trail bytes
            // Works on indexes, 0 to 6079, so the hole at 0x7F needs no special case.
            return rng_.between(two_byte_index(0x81, 0x40), two_byte_index(0xA0, 0xFE));
        }
        return 0;
    }

    const CodeFilter &filter_;
    Rng &rng_;
    size_t limit_;
    Input &out_;
    bool done_ = false;
    size_t column_ = 0;
};

// Weights in percent: 80 common, 6 rare, 8 full-width and 6 extension characters.
Kind document_kind(Rng &rng) {
    uint32_t r = rng.below(100);
    return r < 80   ? Kind::hanzi_common
           : r < 86 ? Kind::hanzi_rare
           : r < 94 ? Kind::fullwidth
                    : Kind::gbk_extension;
}

// Alternating runs of ASCII words and of Chinese, steered so that the
// characters come out 60 % ASCII, 38 % two-byte and 2 % four-byte.
void documentation(Text &t, Rng &rng) {
    size_t ascii_chars = 0, four_chars = 0, chars = 0;
    while (!t.done()) {
        size_t before = t.chars();
        // Chooses the next run by the share so far. At the start 0 <= 0 picks ASCII; after 50
        // ASCII characters 5000 <= 3000 fails and a Chinese run follows.
        if (ascii_chars * 100 <= chars * 60) {
            uint32_t run = rng.between(8, 100);
            size_t start = t.chars();
            while (!t.done() && t.chars() - start < run) t.word();
            // Counts what was really added, because whole words can run past the length drawn.
            ascii_chars += t.chars() - start;
        } else {
            uint32_t run = rng.between(2, 40);
            for (uint32_t i = 0; i < run && !t.done(); ++i) {
                // Four-byte characters are allowed only while they are below 2 % of the text. With
                // 150 characters, 2 of them pass (200 < 300) and 3 do not. The extra chance of 0.2
                // spreads them out instead of placing each one as soon as it is due.
                if (four_chars * 100 < (chars + i) * 2 && rng.chance(0.2)) {
                    t.four_byte();
                    four_chars += 1;
                } else {
                    t.two_byte(document_kind(rng));
                }
            }
        }
        chars += t.chars() - before;
    }
}

// Sentences of Chinese with ASCII commas and full stops, paragraphs ending
// in a line break.
void prose(Text &t, Rng &rng) {
    static const char punctuation[] = ",,,,,,.;:!?";
    while (!t.done()) {
        uint32_t sentences = rng.between(2, 8);
        for (uint32_t s = 0; s < sentences && !t.done(); ++s) {
            uint32_t len = rng.between(4, 30);
            for (uint32_t i = 0; i < len; ++i)
                t.two_byte(rng.chance(0.92) ? Kind::hanzi_common : Kind::hanzi_rare);
            // Six of the eleven marks are commas, which makes them the most frequent. The - 1
            // leaves out the string's terminating zero.
            t.ascii(punctuation[rng.below(sizeof punctuation - 1)]);
        }
        t.ascii('.');
        t.ascii('\n');
    }
}

// The generator parameter is unused but needed to match Recipe::fill; the words are drawn through
// the Text.
void plain_ascii(Text &t, Rng &) {
    while (!t.done()) t.word();
}

// Mostly four-byte characters, with some Chinese and ASCII between them.
void four_byte_heavy(Text &t, Rng &rng) {
    while (!t.done()) {
        uint32_t r = rng.below(100);
        if (r < 70)
            t.four_byte();
        else if (r < 90)
            t.two_byte(Kind::hanzi_common);
        else
            t.ascii(rng.chance(0.2) ? '\n' : static_cast<char>(rng.between('a', 'z')));
    }
}

// Computes tenths of a percent and rounds them to whole percents: 2 of 3 gives 666, then 671 / 10
// = 67. An empty text gives 0 instead of dividing by zero.
std::string percent(size_t part, size_t whole) {
    return std::to_string(whole ? (part * 1000 / whole + 5) / 10 : 0) + " %";
}

}  // namespace

std::vector<Input> generate_inputs(const CodeFilter &filter, size_t target_bytes) {
    struct Recipe {
        const char *name;
        const char *what;
        void (*fill)(Text &, Rng &);
        uint64_t seed;
    };
    // Each recipe has its own seed, so changing one leaves the bytes of the others as they were.
    // "mixed" must stay first: main measures the call shapes on the first input, and the summary
    // looks them up under that name.
    static const std::array<Recipe, 4> recipes = {{
        {"mixed", "documentation-like: ASCII runs and Chinese", documentation, 0x5EED0001},
        {"prose", "Chinese prose, ASCII punctuation", prose, 0x5EED0002},
        {"ascii", "pure ASCII text", plain_ascii, 0x5EED0003},
        {"four_byte", "four-byte heavy", four_byte_heavy, 0x5EED0004},
    }};
    std::vector<Input> inputs;
    for (const Recipe &r : recipes) {
        Input in;
        in.name = r.name;
        Rng rng(r.seed);
        Text text(filter, rng, target_bytes, in);
        r.fill(text, rng);
        size_t chars = in.ascii + in.two_byte + in.four_byte;
        in.what = std::string(r.what) + "; characters " + percent(in.ascii, chars) + " / " +
                  percent(in.two_byte, chars) + " / " + percent(in.four_byte, chars) +
                  " one/two/four-byte";
        inputs.push_back(std::move(in));
    }
    return inputs;
}

// The limit of 200 bytes also bounds the output buffer of the timed loop over these strings. All
// strings share one generator and so differ from each other.
std::vector<std::string> generate_short_strings(const CodeFilter &filter, size_t count) {
    std::vector<std::string> strings;
    Rng rng(0x5EED0005);
    while (strings.size() < count) {
        Input in;
        Text text(filter, rng, rng.between(20, 200), in);
        documentation(text, rng);
        // A text can stop short of its limit when a wide character does not fit: with a limit of
        // 20, a two-byte character after 19 bytes ends it at 19. Such a string is dropped and
        // another is drawn.
        if (in.bytes.size() >= 20) strings.push_back(std::move(in.bytes));
    }
    return strings;
}

}  // namespace bench
