// SPDX-License-Identifier: MIT
/*
 * The choice between a pair's loop and the loop through the descriptor slots.
 */
#include "generic_iconv/pair_loop.h"

#include <string.h>

#include "generic_iconv/plain_runs.h"

/* The record's members are pointers and 64-bit lengths: no padding, so two
 * records with the same members have the same bytes. */
static_assert(sizeof(encoding_desc) % sizeof(void *) == 0, "encoding_desc without padding");

namespace {

const pair_loop *recorded_loop(const encoding_desc *from, const encoding_desc *to) {
    const pair_loop_table &table = generic_iconv_pair_loops;
    for (size_t i = 0; i < table.count; ++i) {
        const pair_loop *loop = table.loops[i];
        if (loop->from_enc == from && loop->to_enc == to) return loop;
    }
    return nullptr;
}

/* Whether the state's target is a copy of its source, every member the same
 * at another address: a code set into itself, which a binding opens that way
 * so that each character is mapped rather than passed on as a code
 * (iconv_common_impl.h). */
bool target_copies_source(const generic_iconv_state *st) {
    return st->to_enc != st->from_enc && memcmp(st->to_enc, st->from_enc, sizeof *st->to_enc) == 0;
}

}  // namespace

/* The loop recorded for the two descriptors; failing that, for a code set
 * into itself, the one recorded for its descriptor into itself. */
const pair_loop *generic_iconv_pair_loop_for(const generic_iconv_state *st) {
    if (!plain_runs_exact(st)) return nullptr;
    if (const pair_loop *loop = recorded_loop(st->from_enc, st->to_enc)) return loop;
    return target_copies_source(st) ? recorded_loop(st->from_enc, st->from_enc) : nullptr;
}
