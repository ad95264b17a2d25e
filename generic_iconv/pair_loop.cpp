// SPDX-License-Identifier: MIT
/*
 * The choice between a pair's loop and the loop through the descriptor slots.
 */
#include "generic_iconv/pair_loop.h"

#include "generic_iconv/plain_runs.h"

const pair_loop *generic_iconv_pair_loop_for(const generic_iconv_state *st) {
    if (!plain_runs_exact(st)) return nullptr;
    const pair_loop_table &table = generic_iconv_pair_loops;
    for (size_t i = 0; i < table.count; ++i) {
        const pair_loop *loop = table.loops[i];
        if (loop->from_enc == st->from_enc && loop->to_enc == st->to_enc) return loop;
    }
    return nullptr;
}
