/* SPDX-License-Identifier: MIT */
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
 *
 * A loop's plain runs may be built with the kernels of several instruction-set
 * levels.  Its record lists the loop at each level it was built for, and the
 * loop at the best level the CPU runs, chosen once when the image is loaded
 * (pairs/pair_loop_record.h): the engine calls that one and never looks at
 * the CPU itself.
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
                                 size_t *inbytesleft, unsigned char **outbuf, size_t *outbytesleft);

/*
 * The instruction-set levels a pair loop's kernels may be built for.  The
 * scalar level is plain code, built everywhere; the others belong to one
 * architecture each (x86-64: SSE2, AVX2, AVX-512; AArch64: NEON), and each
 * falls back to the one below it (kernel_level_below).
 */
typedef enum kernel_level {
    KERNEL_SCALAR = 0,
    KERNEL_SSE2 = 1,   /* x86-64's baseline */
    KERNEL_AVX2 = 2,   /* AVX2, BMI1 and BMI2 */
    KERNEL_AVX512 = 3, /* AVX-512 F, BW, VL, VBMI and VBMI2, with AVX2 */
    KERNEL_NEON = 4,   /* AArch64's baseline */
    KERNEL_LEVEL_COUNT = 5
} kernel_level;

/* The level a loop built without `level` runs instead.  (Always inlined:
 * the resolvers that choose a level at load time call it.) */
static inline __attribute__((always_inline)) kernel_level kernel_level_below(kernel_level level) {
    switch (level) {
    case KERNEL_AVX512: return KERNEL_AVX2;
    case KERNEL_AVX2: return KERNEL_SSE2;
    default: return KERNEL_SCALAR;
    }
}

/* A loop and the descriptors it is for, compared by address; a loop recorded
 * for a descriptor into itself serves a state whose target is a copy of its
 * source (pair_loop.cpp). */
typedef struct pair_loop {
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    /* The loop at the best level this CPU runs among those it was built for. */
    pair_loop_func convert;
    /* The loop at each level it was built for, null at the others; the
     * scalar entry is always there. */
    pair_loop_func at_level[KERNEL_LEVEL_COUNT];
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
__attribute__((visibility("hidden"))) const pair_loop *generic_iconv_pair_loop_for(
    const generic_iconv_state *st);

/*
 * _generic_iconv with st's pair loop at `level`, or at the nearest level
 * below it that the loop was built for, in place of the best level of the
 * CPU; a call without a pair loop, and a flush or reset, as _generic_iconv.
 * For the tests, the fuzz targets and the benchmarks, which compare the
 * levels; the caller makes sure that the CPU runs the level.  Never exported.
 */
__attribute__((visibility("hidden"))) size_t generic_iconv_at_level(
    generic_iconv_state *st, kernel_level level, const char **inbuf, size_t *inbytesleft,
    char **outbuf, size_t *outbytesleft);

#ifdef __cplusplus
}
#endif

#endif
