// SPDX-License-Identifier: MIT
// The source's private data when a call ends inside a character while the
// engine holds characters it has consumed: the start of an escape being
// restored, or of a composition.  The roll-back at the end of the call must
// not go back past those characters, or the next call reads on from a state
// that is behind the text.
//
// The source here is UTF-16 (no suffix), whose private data says whether the
// start of the text, where a byte-order mark is read, is behind: once with
// its own roll-back, and once with a plain one that puts back whatever the
// checkpoint saved, as any descriptor's save_udata and restore_udata may.
// The text "I" U+FEFF ... is unmarked: U+FEFF after the first character is an
// ordinary character, wherever the caller splits it.  Through the slot path
// (copies of the descriptors have no pair loop).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/byte_order_mark.h"
#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::CallResult;

void save_plainly(void *udata) {
    byte_order_udata *bo = byte_order_of(udata);
    bo->saved = bo->order;
}
void restore_plainly(void *udata) {
    byte_order_udata *bo = byte_order_of(udata);
    bo->order = bo->saved;
}

const encoding_desc kPlainRollbackUtf16 = [] {
    encoding_desc d = utf16_desc;
    d.save_udata = save_plainly;
    d.restore_udata = restore_plainly;
    return d;
}();
const encoding_desc kOwnRollbackUtf16 = utf16_desc;

constexpr uint32_t kComposed = 0x554A;

compose_entry entry(std::initializer_list<uint32_t> codes, uint32_t code) {
    compose_entry e{};
    size_t i = 0;
    for (uint32_t c : codes) e.codes[i++] = c;
    e.len = codes.size();
    e.code = code;
    return e;
}

// A conversion into UCS-4BE; with entries, composing while reading.
class Utf16Conversion : public icvtest::EngineConversion {
public:
    Utf16Conversion(const encoding_desc *from, uint32_t flags, std::vector<compose_entry> entries)
        : EngineConversion(from, &ucs4be_desc, flags), table_(std::move(entries)) {
        if (table_.empty()) return;
        state()->compose_table = table_.data();
        state()->compose_table_len = table_.size();
        state()->compose_mode = 0;
    }

private:
    std::vector<compose_entry> table_;
};

struct Case {
    const char *what;
    uint32_t flags;
    std::vector<compose_entry> entries;
    Bytes input;
    Bytes want;  // UCS-4BE
};

const Case kCases[] = {
    {"an escape cut after its first character",
     FLAG_RESTORE_ILLEGAL_HEX,
     {},
     icvtest::bytes({0x00, 'I', 0xFE, 0xFF, 0x00, 'B'}),
     icvtest::ucs4be({'I', 0xFEFF, 'B'})},
    {"an escape cut after three characters",
     FLAG_RESTORE_ILLEGAL_HEX,
     {},
     icvtest::bytes({0x00, 'I', 0x00, 'L', 0x00, '-', 0xFE, 0xFF}),
     icvtest::ucs4be({'I', 'L', '-', 0xFEFF})},
    {"a composition cut after its first character",
     0,
     {entry({'I', 0xFEFF, 'K'}, kComposed)},
     icvtest::bytes({0x00, 'I', 0xFE, 0xFF, 0x00, 'K'}),
     icvtest::ucs4be({kComposed})},
};

TEST(HeldCharactersRollback, EverySplitGivesTheOneCallResult) {
    for (const encoding_desc *source : {&kPlainRollbackUtf16, &kOwnRollbackUtf16}) {
        SCOPED_TRACE(source == &kPlainRollbackUtf16 ? "plain roll-back" : "UTF-16's own roll-back");
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.what);
            Utf16Conversion once(source, c.flags, c.entries);
            const CallResult whole = icvtest::feed(once, c.input, icvtest::whole_input(64)).outcome;
            EXPECT_EQ(whole.error, 0);
            EXPECT_EQ(icvtest::hex(whole.output), icvtest::hex(c.want));
            for (size_t room : {4, 64}) {
                for (size_t at = 0; at <= c.input.size(); ++at) {
                    SCOPED_TRACE(::testing::Message() << "room " << room << ", split at " << at);
                    Utf16Conversion conv(source, c.flags, c.entries);
                    const CallResult chunked =
                        icvtest::feed(conv, c.input, icvtest::chunks_of({at}, room)).outcome;
                    icvtest::expect_same_conversion(chunked, whole);
                }
            }
        }
    }
}

}  // namespace
