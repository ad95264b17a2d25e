// SPDX-License-Identifier: MIT
// The C++ header over the C API.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "icv/icv.hpp"

namespace {

// Checks the C++ wrapper at its levels: single convert calls that return a status and counts,
// convert_all, which returns the whole output or throws, and convert_stream over iostreams, FILE
// pointers and descriptors. Conversion failures arrive as ConversionError with kind, offset and
// bytes; other failures, such as a failed open or read, as the more general Error. The larger
// tests take the result of one convert_all call, or a position they chose themselves, as the
// expected answer.
const std::string kGb18030 = "A\xB0\xA1";
const std::string kUcs4 = std::string("\0\0\0A\0\0\x55\x4A", 8);

TEST(CxxApi, ConvertReportsStatusAndCounts) {
    icv::Converter c("UCS-4BE", "GB18030");
    // Room for one UCS-4 character and a half: A takes 4 bytes, and the 2 left cannot hold the
    // next character. It is therefore neither written nor counted as read.
    char out[6];
    icv::Result r = c.convert(kGb18030, out);
    EXPECT_EQ(r.status, icv::Status::output_full);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.read, 1u);
    EXPECT_EQ(r.written, 4u);
    struct Case {
        std::string in;
        icv::Status status;
        size_t read;
    } cases[] = {{"A\xB0", icv::Status::incomplete, 1},
                 {"A\xFF", icv::Status::illegal, 1},
                 {"", icv::Status::ok, 0},
                 {kGb18030, icv::Status::ok, 3}};
    for (const Case &k : cases) {
        // The converter is shared, and the call before stopped partway through its input, so each
        // case starts from the initial state.
        c.reset();
        char room[16];
        icv::Result got = c.convert(k.in, room);
        EXPECT_EQ(got.status, k.status) << k.in;
        EXPECT_EQ(got.read, k.read) << k.in;
    }
    // An empty span is enough here because nothing is waiting to be written after the last case.
    EXPECT_TRUE(c.flush(std::span<char>()).ok());
}

TEST(CxxApi, ConvertAllGivesStringOrVector) {
    icv::Converter c("UCS-4BE", "GB18030");
    EXPECT_EQ(c.convert_all(kGb18030), kUcs4);
    // The result is 20000 bytes from 5000, so output space of the input's size would not do.
    std::string big(5000, 'x');
    EXPECT_EQ(c.convert_all(big).size(), 4 * big.size());
    std::vector<char> v = c.convert_all<std::vector<char>>(kGb18030);
    EXPECT_EQ(std::string(v.begin(), v.end()), kUcs4);
    try {
        c.convert_all(std::string("A\xFF"));
        FAIL() << "no error for illegal input";
    } catch (const icv::Error &e) {
        EXPECT_EQ(e.code(), EILSEQ);
    }
}

// The kind, offset and bytes of the first thing in the input that stops
// convert_all; "" for none.
struct Stop {
    icv::ErrorKind kind;
    size_t offset;
    std::string bytes;
};

Stop stop_of(const char *to, const char *from, const std::string &in, icv::Unmappable mode) {
    // A new converter for each call, so that state left by one stopped conversion cannot shift the
    // next result.
    icv::Converter c(to, from);
    try {
        c.convert_all(in, mode);
    } catch (const icv::ConversionError &e) {
        return {e.kind(), e.offset(), e.bytes()};
    }
    // npos marks input that converted to its end. The kind is only a filler in that case, so check
    // the offset first.
    return {icv::ErrorKind::illegal, std::string::npos, ""};
}

TEST(CxxApi, ConvertAllSaysWhereAndWhy) {
    using K = icv::ErrorKind;
    const auto fail = icv::Unmappable::fail, substitute = icv::Unmappable::substitute;
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, beyond the 2000 edition
    struct Case {
        const char *to, *from;
        std::string in;
        icv::Unmappable mode;
        K kind;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "GB18030",
         "A\xB0\xA1\xFF"
         "B",
         substitute, K::illegal, 3, "\xFF"},
        {"UTF-8", "GB18030",
         "AB\x81\x30\xFF"
         "C",
         substitute, K::illegal, 2, "\x81\x30\xFF"},
        {"UTF-8", "GB18030", "AB\x95\x32\x82\x36", substitute, K::illegal, 2, "\x95\x32\x82\x36"},
        {"UTF-8", "GB18030", "AB\x81\x30", substitute, K::incomplete, 2, "\x81\x30"},
        {"GB18030", "UTF-8", "ab" + emoji + "c", fail, K::unmappable, 2, emoji},
        {"GB18030", "UTF-8", "\xE4\xB8\xAD" + emoji, fail, K::unmappable, 3, emoji},
        // The first in the input, whichever kind it is.
        {"GB18030", "UTF-8", "a" + emoji + "b\xFF", fail, K::unmappable, 1, emoji},
        {"GB18030", "UTF-8", "a\xFF" + emoji, fail, K::illegal, 1, "\xFF"},
        // From a source that keeps state: the byte-order mark says little-endian.
        {"GB18030", "UTF-16",
         std::string("\xFF\xFE"
                     "a\0"
                     "\x3D\xD8\x00\xDE",
                     8),
         fail, K::unmappable, 4, std::string("\x3D\xD8\x00\xDE", 4)},
    };
    // Offsets count input bytes up to the start of the offending sequence. In A, B0 A1, FF that is
    // 1 + 2 = 3. In AB, 81 30 FF the first two bytes begin a four-byte code that FF cannot
    // continue, so all three are reported at 2. In UTF-16 the byte-order mark counts too: 2 for
    // the mark and 2 for the letter put the surrogate pair at 4. Substitute mode covers only
    // unmappable characters; illegal and incomplete input still throws.
    for (const Case &k : cases) {
        Stop got = stop_of(k.to, k.from, k.in, k.mode);
        EXPECT_EQ(got.offset, k.offset) << k.in;
        EXPECT_EQ(got.kind, k.kind) << k.in;
        EXPECT_EQ(got.bytes, k.bytes) << k.in;
    }
    icv::Converter c("GB18030", "UTF-8");
    // Without a mode argument an unmappable character is substituted: its four bytes become one
    // question mark and nothing is thrown.
    EXPECT_EQ(c.convert_all("ab" + emoji + "c"), "ab?c");
    try {
        icv::Converter("UTF-8", "GB18030")
            .convert_all(std::string("A\xB0\xA1\xFF"
                                     "B"));
        FAIL() << "converted";
    } catch (const icv::ConversionError &e) {
        EXPECT_EQ(e.code(), EILSEQ);
        EXPECT_STREQ(e.what(), "illegal input sequence at byte 3: ff");
    }
}

TEST(CxxApi, UnmappableOffsetAnywhereInRealSizedText) {
    std::string text;
    // Mixes 3-byte characters with 2-byte runs of ASCII, so character starts do not stay on
    // multiples of 3.
    for (int i = 0; i < 3000; ++i) text += i % 7 ? "\xE4\xB8\xAD" : " a";
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        // A multiple of 3 from 0 up to the text's full length of 8571, so the end is possible too.
        // The position may fall inside a character; the next line moves it past continuation bytes
        // (10xxxxxx) to where a character starts.
        size_t at = std::uniform_int_distribution<size_t>(0, text.size() / 3)(rng) * 3;
        while (at < text.size() && (text[at] & 0xC0) == 0x80) ++at;
        std::string in = text.substr(0, at) + "\xF0\xA0\x80\x80" + text.substr(at);
        Stop got = stop_of("GB18030", "UTF-8", in, icv::Unmappable::fail);
        EXPECT_EQ(got.kind, icv::ErrorKind::unmappable);
        EXPECT_EQ(got.offset, at);
    }
    // The text alone converts completely, so the stops found above come from the inserted
    // character.
    EXPECT_EQ(stop_of("GB18030", "UTF-8", text, icv::Unmappable::fail).offset, std::string::npos);
}

// Text with two- and four-byte codes, so that reads cut characters.
std::string mixed_gb18030(size_t characters) {
    const char *pick[] = {
        "a", " ", "\n", "\xB0\xA1", "\xD6\xD0", "\x81\x30\x81\x30", "\x84\x31\xA4\x39"};
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so both
    // callers get the same text.
    std::mt19937 rng(5);
    std::string text;
    // The 7 must match the number of entries in pick.
    for (size_t i = 0; i < characters; ++i) text += pick[rng() % 7];
    return text;
}

std::string file_contents(FILE *f) {
    std::rewind(f);
    std::string got;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) got.append(buf, n);
    return got;
}

TEST(CxxApi, StreamsOfEveryKindGiveWhatOneCallGives) {
    const std::string text = mixed_gb18030(80000);
    const std::string expected = icv::Converter("UTF-8", "GB18030").convert_all(text);
    // The text is about 170000 bytes, so even the largest buffer needs several reads. The small
    // and odd sizes put the cuts at many places inside two- and four-byte codes.
    for (size_t buffer : {size_t{64}, size_t{100}, size_t{4093}, size_t{1} << 16}) {
        // One converter serves all three runs of a size, so each run must also leave it fit for
        // the next.
        icv::Converter c("UTF-8", "GB18030");
        std::istringstream is(text);
        std::ostringstream os;
        icv::StreamResult r = icv::convert_stream(c, is, os, buffer);
        EXPECT_EQ(os.str(), expected) << buffer;
        EXPECT_EQ(r.read, text.size());
        EXPECT_EQ(r.written, expected.size());

        FILE *in = std::tmpfile(), *out = std::tmpfile();
        ASSERT_TRUE(in && out);
        std::fwrite(text.data(), 1, text.size(), in);
        std::rewind(in);
        icv::convert_stream(c, in, out, buffer);
        EXPECT_EQ(file_contents(out), expected) << buffer;

        // The descriptor shares its file offset with the FILE, which the run before has read to
        // the end. Without going back, the descriptor run would find no input.
        std::rewind(in);
        FILE *fd_out = std::tmpfile();
        ASSERT_TRUE(fd_out);
        icv::convert_stream(c, icv::Fd{fileno(in)}, icv::Fd{fileno(fd_out)}, buffer);
        EXPECT_EQ(file_contents(fd_out), expected) << buffer;
        std::fclose(in);
        std::fclose(out);
        std::fclose(fd_out);
    }
}

TEST(CxxApi, StreamErrorsCountFromTheStartOfTheStream) {
    const std::string text = mixed_gb18030(80000);
    icv::Converter c("UTF-8", "GB18030");
    // No multi-byte code in the text contains the byte of a, so a match is a whole character. It
    // lies at least 150000 bytes in, some 150 buffers of 1000, so an offset counted from the
    // current buffer would be far off.
    const size_t cut = text.find('a', 150000);  // where a character starts
    struct Case {
        std::string in;
        icv::ErrorKind kind;
        size_t offset;
        std::string bytes;
    } cases[] = {{text.substr(0, cut) + "\xFF" + text, icv::ErrorKind::illegal, cut, "\xFF"},
                 {text.substr(0, cut) + "\x84\x31", icv::ErrorKind::incomplete, cut, "\x84\x31"}};
    // The first case has valid text after the bad byte, which must not appear in the output; the
    // second ends the stream two bytes into a four-byte code.
    for (const Case &k : cases) {
        std::istringstream is(k.in);
        std::ostringstream os;
        try {
            icv::convert_stream(c, is, os, 1000);
            FAIL() << "converted";
        } catch (const icv::ConversionError &e) {
            EXPECT_EQ(e.kind(), k.kind);
            EXPECT_EQ(e.offset(), k.offset);
            EXPECT_EQ(e.bytes(), k.bytes);
            // Everything before it is written.
            EXPECT_EQ(os.str(),
                      icv::Converter("UTF-8", "GB18030").convert_all(k.in.substr(0, cut)));
        }
    }
    try {
        icv::convert_stream(c, icv::Fd{-1}, icv::Fd{-1});
        // ConversionError is caught ahead of Error because the more general handler would
        // otherwise take it, and the two could not be told apart.
        FAIL() << "read a bad descriptor";
    } catch (const icv::ConversionError &) {
        FAIL() << "a read error is no conversion error";
    } catch (const icv::Error &e) {
        EXPECT_EQ(e.code(), EBADF);
    }
}

TEST(CxxApi, HandlesMoveAndCloseOnce) {
    icv::Converter a("UCS-4BE", "GB18030");
    icv_t cd = a.native_handle();
    icv::Converter b(std::move(a));
    EXPECT_EQ(b.native_handle(), cd);
    // Opened in the opposite direction, so the UCS-4 result below proves that the assignment put
    // b's handle in place of c's own.
    icv::Converter c("GB18030", "UCS-4BE");
    c = std::move(b);
    EXPECT_EQ(c.convert_all(kGb18030), kUcs4);
    static_assert(!std::is_copy_constructible_v<icv::Converter>);
}

TEST(CxxApi, OpenFailureCarriesTheMessage) {
    try {
        icv::Converter c("NOPE", "GB18030");
        FAIL() << "opened";
    } catch (const icv::Error &e) {
        EXPECT_EQ(e.code(), EINVAL);
        EXPECT_NE(std::string(e.what()).find("GB18030@NOPE.so"), std::string::npos) << e.what();
    }
}

TEST(CxxApi, TypedFlagsAndControls) {
    icv::Converter c("UCS-4BE", "GB18030", icv::Flags::illegal_replace);
    EXPECT_EQ(c.flags(), icv::Flags::illegal_replace);
    EXPECT_FALSE(c.discards());
    c.set_discard(true);
    EXPECT_TRUE(c.discards());
    // Switching discarding on sets both bits, the one for illegal input and the one for unmappable
    // characters.
    EXPECT_TRUE(icv::has(c.flags(), icv::Flags::illegal_discard | icv::Flags::non_id_discard));
    c.set_transliterate(true);
    EXPECT_TRUE(c.transliterates());
    // Replaces the whole set: the replace, discard and transliterate settings made above are gone,
    // not merged.
    c.set_flags(icv::Flags::illegal_hex);
    EXPECT_EQ(c.flags(), icv::Flags::illegal_hex);
    EXPECT_EQ(c.convert_all(std::string("A\xFF")).size(), 4u + 6 * 4);  // IL--FF
}

TEST(CxxApi, ConvertStringOverSpans) {
    char out[16];
    icv::Result r = icv::convert_string("UCS-4BE", "GB18030", kGb18030, out);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::string(out, r.written), kUcs4);
    r = icv::convert_string("UCS-4BE", "GB18030", std::string("A\xB0"), out,
                            icv::Flags::illegal_replace);
    EXPECT_TRUE(r.ok());
    // The lone first byte counts as read because it was replaced; without the flag the call would
    // stop before it.
    EXPECT_EQ(r.read, 2u);
}

}  // namespace
