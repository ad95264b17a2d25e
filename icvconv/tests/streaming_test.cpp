// SPDX-License-Identifier: MIT
// icvconv's buffering: whatever the buffer sizes, the output is the one that a
// single conversion call over the whole input gives.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "icv/icv_module.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

class StreamingTest : public ScratchDirTest {};

// Tiny buffers put every buffer boundary at every position inside one- to
// four-byte characters, illegal sequences and their 24-byte-per-byte escapes.
TEST_F(StreamingTest, TinyBuffersGiveTheSameBytes) {
    std::string text = gb18030_text(600, 11, 20);
    write_file(dir_ / "in.gb", text);
    std::string expected = convert_in_one_call("GB18030", "UCS-4BE", FLAG_ILLEGAL_HEX, text);
    write_file(dir_ / "in.ucs4", expected);

    for (size_t in : {1, 2, 3, 4, 5, 6, 7, 9, 13, 64}) {
        for (size_t out : {1, 3, 4, 5, 7, 24, 25, 97}) {
            std::string sizes = "--buffer-size=" + std::to_string(in) + "," + std::to_string(out);
            RunResult forward = icvconv({sizes, "--illegal=hex", (dir_ / "in.gb").string()});
            ASSERT_EQ(forward.status, 0) << sizes << ": " << forward.err;
            ASSERT_TRUE(forward.out == expected) << sizes;

            // Back again: escapes, cut anywhere, restore the stray bytes.
            RunResult back = icvconv({sizes, "-f", "UCS-4BE", "-t", "GB18030", "--restore-hex=il",
                                      (dir_ / "in.ucs4").string()});
            ASSERT_EQ(back.status, 0) << sizes << ": " << back.err;
            ASSERT_TRUE(back.out == text) << sizes;
        }
    }
}

// An escape cut by the end of the file is written as the text it is.
TEST_F(StreamingTest, UnfinishedEscapeAtTheEndIsFlushedAsText) {
    for (size_t in : {1, 3, 64}) {
        std::string sizes = "--buffer-size=" + std::to_string(in);
        RunResult r = icvconv({sizes, "-f", "UCS-4BE", "-t", "GB18030", "--restore-hex=il"},
                              ucs4be_ascii("xIL--4"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "xIL--4") << sizes;

        // Held escape characters come out before an incomplete last one is
        // reported.
        RunResult cut = icvconv({sizes, "-f", "UCS-4BE", "-t", "GB18030", "--restore-hex=il"},
                                ucs4be_ascii("xIL-") + std::string("\0\0", 2));
        EXPECT_EQ(cut.status, 1);
        EXPECT_EQ(cut.out, "xIL-") << sizes;
        EXPECT_EQ(
            cut.err,
            "icvconv: (standard input): incomplete character at end of input at position 16\n");
    }
}

TEST_F(StreamingTest, LargeFileMatchesOneCall) {
    std::string text = gb18030_text(8 << 20, 5, 2000);
    write_file(dir_ / "big.gb", text);
    std::string expected = convert_in_one_call("GB18030", "UCS-4BE", FLAG_ILLEGAL_HEX, text);

    RunResult r =
        icvconv({"--illegal=hex", "-o", (dir_ / "big.ucs4").string(), (dir_ / "big.gb").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(dir_ / "big.ucs4") == expected);

    // Odd-sized buffers, so that reads end inside characters all the time.
    RunResult odd =
        icvconv({"--buffer-size=4093,1021", "--illegal=hex", (dir_ / "big.gb").string()});
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_TRUE(odd.out == expected);
}

}  // namespace
}  // namespace icvtest
