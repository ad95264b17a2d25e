// The C++ header over the C API.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "icv/icv.hpp"

namespace {

const std::string kGb18030 = "A\xB0\xA1";
const std::string kUcs4 = std::string("\0\0\0A\0\0\x55\x4A", 8);

TEST(CxxApi, ConvertReportsStatusAndCounts) {
    icv::Converter c("UCS-4BE", "GB18030");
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
    } cases[] = {{"A\xB0", icv::Status::incomplete, 1}, {"A\xFF", icv::Status::illegal, 1},
                 {"", icv::Status::ok, 0}, {kGb18030, icv::Status::ok, 3}};
    for (const Case &k : cases) {
        c.reset();
        char room[16];
        icv::Result got = c.convert(k.in, room);
        EXPECT_EQ(got.status, k.status) << k.in;
        EXPECT_EQ(got.read, k.read) << k.in;
    }
    EXPECT_TRUE(c.flush(std::span<char>()).ok());
}

TEST(CxxApi, ConvertAllGivesStringOrVector) {
    icv::Converter c("UCS-4BE", "GB18030");
    EXPECT_EQ(c.convert_all(kGb18030), kUcs4);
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

TEST(CxxApi, HandlesMoveAndCloseOnce) {
    icv::Converter a("UCS-4BE", "GB18030");
    icv_t cd = a.native_handle();
    icv::Converter b(std::move(a));
    EXPECT_EQ(b.native_handle(), cd);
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
    EXPECT_TRUE(icv::has(c.flags(), icv::Flags::illegal_discard | icv::Flags::non_id_discard));
    c.set_transliterate(true);
    EXPECT_TRUE(c.transliterates());
    c.set_flags(icv::Flags::illegal_hex);
    EXPECT_EQ(c.flags(), icv::Flags::illegal_hex);
    EXPECT_EQ(c.convert_all(std::string("A\xFF")).size(), 4u + 6 * 4);  // IL--FF
}

TEST(CxxApi, ConvertStringOverSpans) {
    char out[16];
    icv::Result r = icv::convert_string("UCS-4BE", "GB18030", kGb18030, out);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::string(out, r.written), kUcs4);
    r = icv::convert_string("UCS-4BE", "GB18030", std::string("A\xB0"), out, icv::Flags::illegal_replace);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.read, 2u);
}

}  // namespace
