// SPDX-License-Identifier: MIT
// A violated consistency check stops the process through the C library's
// assertion-failure routine, whose message carries the condition text, the
// source path, the line and the function.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace {

// Matches the assertion message "<path>:<line>: <function>: ... <condition>".
class AssertionMessage : public ::testing::MatcherInterface<const std::string &> {
public:
    // The three parts are taken by value and moved into the members, so a matcher holds its own
    // strings and does not depend on the caller's arguments.
    AssertionMessage(std::string condition, std::string path, std::string function)
        : condition_(std::move(condition)),
          path_(std::move(path)),
          function_(std::move(function)) {}

    // The condition may stand anywhere in the text, while path, line number and function must
    // follow one another directly. The line number may be any run of digits, so edits that shift
    // the checked source do not break these tests.
    bool MatchAndExplain(const std::string &text, ::testing::MatchResultListener *) const override {
        if (text.find(condition_) == std::string::npos) return false;
        // The path, a line number, then the function name.
        for (size_t at = text.find(path_ + ":"); at != std::string::npos;
             at = text.find(path_ + ":", at + 1)) {
            // For "../encodings/UCS-4:57: read_ucs4_char" found at 0, the path has 18 characters,
            // so p is 19, digits becomes 2 and the comparison starts at 21, on the second colon.
            size_t p = at + path_.size() + 1;
            size_t digits = 0;
            while (p + digits < text.size() && text[p + digits] >= '0' && text[p + digits] <= '9')
                ++digits;
            // At least one digit is required, and a failed try moves on to the next occurrence of
            // the path. The function name is compared as a prefix, so whatever follows it, such as
            // a parameter list, is accepted. Text that ends too early compares unequal.
            if (digits != 0 &&
                text.compare(p + digits, 2 + function_.size(), ": " + function_) == 0)
                return true;
        }
        return false;
    }
    void DescribeTo(std::ostream *os) const override {
        *os << "names " << path_ << ":<line>: " << function_ << " and the condition \""
            << condition_ << "\"";
    }

private:
    std::string condition_, path_, function_;
};

::testing::Matcher<const std::string &> assertion(const char *condition, const char *path,
                                                  const char *function) {
    // The returned Matcher takes ownership of the new object.
    return ::testing::MakeMatcher(new AssertionMessage(condition, path, function));
}

class ConsistencyCheck : public ::testing::Test {
protected:
    // Set before the test body runs, because EXPECT_DEATH reads the style when it starts its child
    // process.
    void SetUp() override { ::testing::FLAGS_gtest_death_test_style = icvtest::death_test_style(); }
};

// A reader entered with an error pending: the engine broke the contract.
TEST_F(ConsistencyCheck, Gb18030ReaderWithPendingError) {
    // The statement runs in a child process. Pointers and length are valid here, so the pending
    // EILSEQ is the one part of the condition that fails.
    EXPECT_DEATH(
        {
            generic_iconv_state st{};
            st._errno = EILSEQ;
            const unsigned char in[] = {0x41};
            uint32_t inc = 0;
            (void)read_gb18030_char(&st, in, sizeof in, &inc);
        },
        assertion("st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0",
                  "../encodings/GB18030", "read_gb18030_char"));
}

TEST_F(ConsistencyCheck, Ucs4ReaderWithNoInput) {
    // The array has one byte because C++ has no empty arrays; the length of 0 passed with it is
    // what breaks the condition.
    EXPECT_DEATH(
        {
            generic_iconv_state st{};
            const unsigned char in[] = {0};
            uint32_t inc = 0;
            (void)read_ucs4_char(&st, in, 0, &inc);
        },
        assertion("st != NULL && inbuf != NULL && inbytesleft != 0", "../encodings/UCS-4",
                  "read_ucs4_char"));
}

TEST_F(ConsistencyCheck, PackingMoreThanFourBytes) {
    // (Braced initialisers would split the macro's arguments.)
    auto pack_five = [] {
        const unsigned char mb[5] = {0x81, 0x30, 0x81, 0x30, 0x30};
        (void)mb_to_inc(mb, sizeof mb);
    };
    EXPECT_DEATH(pack_five(), assertion("len <= 4", "../encodings/encoding_common", "mb_to_inc"));
}

TEST_F(ConsistencyCheck, IdentityMappingGivenTwoValues) {
    auto map_two = [] {
        // The length is passed in bytes, so two values give twice the size of the single one that
        // the check accepts.
        const uint32_t ucs4[2] = {0x41, 0x42};
        uint32_t inc = 0;
        (void)dummy_ucs4_to_inc(&inc, ucs4, sizeof ucs4);
    };
    EXPECT_DEATH(map_two(), assertion("ucs4_len == sizeof(unsigned)", "../encodings/ucs_common",
                                      "dummy_ucs4_to_inc"));
}

TEST_F(ConsistencyCheck, SetUpWithBothWideCharacterSides) {
    // Value initialisation leaves both udata pointers null, which keeps the precondition tested in
    // SetUpRunsOncePerState; the two wide-character flags together are the violation.
    EXPECT_DEATH(
        {
            generic_iconv_state st{};
            st.from_enc = &gb18030_desc;
            st.to_enc = &gb18030_desc;
            st.from_wchar = 1;
            st.to_wchar = 1;
            (void)_generic_iconv_open(&st);
        },
        assertion("!st->from_wchar || !st->to_wchar", "../generic_iconv/generic_iconv",
                  "_generic_iconv_open"));
}

TEST_F(ConsistencyCheck, SetUpRunsOncePerState) {
    // Only the address of block matters: one non-null udata pointer is enough to mark the state as
    // already set up.
    EXPECT_DEATH(
        {
            generic_iconv_state st{};
            int block = 0;
            st.from_enc = &gb18030_desc;
            st.to_enc = &ucs4be_desc;
            st.to_enc_udata = &block;
            (void)_generic_iconv_open(&st);
        },
        assertion("st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL",
                  "../generic_iconv/generic_iconv", "_generic_iconv_open"));
}

// The control entry point of the loaded module; the check comes before the
// request code is looked at, so even an unsupported request stops.
TEST_F(ConsistencyCheck, ControlRequestWithoutArgument) {
    const icvtest::Module &m = icvtest::gb18030_to_ucs4be();
    // Fatal on purpose: calling through a null pointer would also kill the child, but without the
    // assertion message, and hide the real cause.
    ASSERT_NE(m.iconvctl, nullptr);
    for (int32_t request : {int32_t{CTL_QUERY_FLAGS}, 0, 8}) {
        SCOPED_TRACE(request);
        // The descriptor is opened inside the statement, so it exists in the child and the parent
        // has nothing to close.
        EXPECT_DEATH(
            {
                void *cd = m.open();
                (void)m.iconvctl(cd, request, nullptr);
            },
            assertion("cd != NULL && arg != NULL", "../generic_iconv/iconv_common_impl",
                      "_icv_iconvctl"));
    }
    // The other half of the condition: the argument is valid and the descriptor is null.
    EXPECT_DEATH(
        {
            int32_t value = 0;
            (void)m.iconvctl(nullptr, CTL_QUERY_FLAGS, &value);
        },
        assertion("cd != NULL && arg != NULL", "../generic_iconv/iconv_common_impl",
                  "_icv_iconvctl"));
}

}  // namespace
