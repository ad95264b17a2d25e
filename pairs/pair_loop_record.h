/* SPDX-License-Identifier: MIT */
/*
 * The record of a pair loop (generic_iconv/pair_loop.h) and its levels.
 *
 * A pair loop is the engine's loop over a codec that takes the kernel level
 * as its template argument, Codec<L>.  Its record lists the loop at the
 * levels named for it that this build has kernels for, the scalar one
 * always, and the loop at the best of those that the CPU runs:
 *
 *   ICV_PAIR_LOOP(gb18030_to_utf8_loop, &gb18030_desc, &utf8_desc, Gb18030ToUtf8Codec,
 *                 KERNEL_SSE2, KERNEL_AVX512, KERNEL_NEON);
 *
 * defines `const pair_loop gb18030_to_utf8_loop`.  The levels of an
 * architecture are named in ascending order; one not named falls back as
 * kernel_level_below says (this loop at AVX2 is its loop at SSE2), and the
 * levels of another architecture are left out of the record.
 *
 * Where the best level is chosen at load (ICV_KERNEL_LEVEL_AT_LOAD), the
 * record's convert is a GNU indirect function: its resolver asks the CPU as
 * the dynamic linker relocates the image, and the record then holds the
 * chosen loop's address like any other constant.  Elsewhere the best level
 * is known when compiling.
 */
#ifndef PAIRS_PAIR_LOOP_RECORD_H
#define PAIRS_PAIR_LOOP_RECORD_H

#include <stddef.h>

#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "kernels/kernel_levels.h"

/* The pair loop over Codec: the engine's loop with the codec's functions. */
template <class Codec>
size_t pair_loop_convert(generic_iconv_state *st, const unsigned char **inbuf, size_t *inbytesleft,
                         unsigned char **outbuf, size_t *outbytesleft) {
    return engine::convert_input<Codec>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

/* The loop at level L, or null where this build has no kernels of L. */
template <template <kernel_level> class Codec, kernel_level L>
ICV_LOAD_TIME_INLINE constexpr pair_loop_func pair_loop_at() {
    if constexpr (kernel_level_built(L))
        return pair_loop_convert<Codec<L>>;
    else
        return nullptr;
}

/* The loop at the best of the levels (ascending) that a CPU whose best level
 * is `best` runs. */
template <template <kernel_level> class Codec, kernel_level... Levels>
ICV_LOAD_TIME_INLINE constexpr pair_loop_func pair_loop_best([[maybe_unused]] kernel_level best) {
    pair_loop_func chosen = pair_loop_at<Codec, KERNEL_SCALAR>();
    ((kernel_level_built(Levels) && kernel_level_within(Levels, best)
          ? (void)(chosen = pair_loop_at<Codec, Levels>())
          : (void)0),
     ...);
    return chosen;
}

template <template <kernel_level> class Codec, kernel_level... Levels>
constexpr pair_loop make_pair_loop(const encoding_desc *from, const encoding_desc *to,
                                   pair_loop_func best) {
    pair_loop loop = {from, to, best, {}};
    loop.at_level[KERNEL_SCALAR] = pair_loop_at<Codec, KERNEL_SCALAR>();
    ((loop.at_level[Levels] = pair_loop_at<Codec, Levels>()), ...);
    return loop;
}

#define ICV_PAIR_LOOP_ARGS                                                     \
    generic_iconv_state *st, const unsigned char **inbuf, size_t *inbytesleft, \
        unsigned char **outbuf, size_t *outbytesleft

#if ICV_KERNEL_LEVEL_AT_LOAD
#define ICV_PAIR_LOOP(record, from, to, Codec, ...)                                   \
    extern "C" ICV_LOAD_TIME __attribute__((visibility("hidden")))                    \
    pair_loop_func record##_resolve(void) {                                           \
        return pair_loop_best<Codec __VA_OPT__(, ) __VA_ARGS__>(kernel_best_level()); \
    }                                                                                 \
    extern "C" __attribute__((visibility("hidden"), ifunc(#record "_resolve")))       \
    size_t record##_best(ICV_PAIR_LOOP_ARGS);                                         \
    constinit const pair_loop record =                                                \
        make_pair_loop<Codec __VA_OPT__(, ) __VA_ARGS__>(from, to, record##_best)
#else
#define ICV_PAIR_LOOP(record, from, to, Codec, ...)                                      \
    constinit const pair_loop record = make_pair_loop<Codec __VA_OPT__(, ) __VA_ARGS__>( \
        from, to, pair_loop_best<Codec __VA_OPT__(, ) __VA_ARGS__>(kernel_best_level()))
#endif

#endif
