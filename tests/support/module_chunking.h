/* SPDX-License-Identifier: MIT */
// The chunking property of a module loaded by file name: the input in one
// call with ample room, then a flush, gives what the same input fed in any
// chunks with any room gives.
#ifndef ICV_TESTS_SUPPORT_MODULE_CHUNKING_H
#define ICV_TESTS_SUPPORT_MODULE_CHUNKING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/chunk_feeder.h"
#include "support/test_support.h"

namespace icvtest {

// The behaviour bits the module tests feed under: each illegal-input and
// non-identical policy, restoring, and their mixes.
inline constexpr uint32_t kModuleChunkingFlagSets[] = {
    0,
    FLAG_ILLEGAL_DISCARD,
    FLAG_ILLEGAL_REPLACE,
    FLAG_ILLEGAL_HEX | FLAG_NON_ID_HEX,
    FLAG_NON_ID_DISCARD,
    FLAG_NON_ID_HEX | FLAG_ILLEGAL_REPLACE,
    FLAG_RESTORE_ILLEGAL_HEX,
    FLAG_RESTORE_ILLEGAL_HEX | FLAG_ILLEGAL_HEX,
    FLAG_RESTORE_NON_ID_HEX | FLAG_RESTORE_ILLEGAL_HEX | FLAG_ILLEGAL_REPLACE | FLAG_NON_ID_HEX,
};

// What feeding a fresh conversion of the module gives that must not depend
// on the chunking: the error that ended it, the input consumed and every byte
// written.  (The count of non-identical characters is per call, so it is
// left out.)
CallResult fed_to_module(const std::string &module, const Bytes &input, uint32_t flags,
                         const Schedule &schedule);

// The same in one call, with room for anything one input byte can become
// (escapes of four-byte UTF-32).
CallResult module_in_one_call(const std::string &module, const Bytes &input, uint32_t flags);

// Random chunks and rooms drawn from seed give the one-call result.
void expect_random_chunks_give_one_call(const std::string &module, const Bytes &input,
                                        uint32_t flags, uint32_t seed);

// The input split at every point, in rooms of 1, 3, 4 and 7 bytes, gives the
// one-call result; stops at the first failure.
void expect_every_split_gives_one_call(const std::string &module, const Bytes &input,
                                       uint32_t flags);

}  // namespace icvtest

#endif
