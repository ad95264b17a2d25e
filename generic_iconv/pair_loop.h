/*
 * How the engine reaches a loop specialised for one pair of encodings without
 * knowing the pair.
 *
 * A module may carry, beside its binding, a character loop for its two
 * descriptors: the engine's loop (conversion_loop.h) instantiated with the
 * pair's functions inlined and with plain runs.  Every image that links the
 * engine defines the constant table generic_iconv_pair_loops, listing the
 * loops it carries (possibly none); _generic_iconv looks up the state's two
 * descriptors in it on every call and converts through the slots when there
 * is no entry for them or when plain runs are not exact for the conversion
 * (plain_runs.h).  The table is hidden, so an image without one fails to link.
 */
#ifndef GENERIC_ICONV_PAIR_LOOP_H
#define GENERIC_ICONV_PAIR_LOOP_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Converts as _generic_iconv does with input: st is set up for the call
 * (non_id_count, _errno and errno cleared) and *inbuf is not null. */
typedef size_t (*pair_loop_func)(generic_iconv_state *st, const unsigned char **inbuf,
                                 size_t *inbytesleft, unsigned char **outbuf,
                                 size_t *outbytesleft);

/* A loop and the descriptors it is for, compared by address. */
typedef struct pair_loop {
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    pair_loop_func convert;
} pair_loop;

/* The loops an image carries; count may be 0. */
typedef struct pair_loop_table {
    const pair_loop *const *loops;
    size_t count;
} pair_loop_table;

/* Defined once in every image that links the engine, by the module's binding
 * (or by a test program). */
__attribute__((visibility("hidden"))) extern const pair_loop_table generic_iconv_pair_loops;

/* The loop that converts for st this call: the table's entry for its two
 * descriptors when plain runs are exact for it, otherwise null (the loop
 * through the descriptor slots). */
__attribute__((visibility("hidden"))) pair_loop_func
generic_iconv_pair_loop_for(const generic_iconv_state *st);

#ifdef __cplusplus
}
#endif

#endif
