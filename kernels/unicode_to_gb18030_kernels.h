/* SPDX-License-Identifier: MIT */
/*
 * The kernels that write GB18030 from the Unicode forms, as one set a level
 * (kernel_levels.h), so that the plain run of pairs/unicode_to_gb18030_loop.h
 * is written once and names no instruction set.  A set K has, for the units
 * of a reader R (pairs/unicode_readers.h):
 *
 *   K::ascii_units<R>(in, units, out, stop)
 *       the leading units of in[0 .. units) that are ASCII and not stop
 *       bytes, written a byte each; returns how many there were
 *
 * and the runs of ASCII and two-byte codes: unicode_bmp_blocks_scalar
 * (units of 2 and 4 bytes) and unicode_utf8_runs_scalar (UTF-8) at every
 * level, with unicode_bmp_blocks_avx2 in place of the first at the AVX2
 * level, and unicode_bmp_blocks_avx512 and unicode_utf8_blocks_avx512 in
 * place of both at the AVX-512 level:
 *
 *   K::blocks_run<R>(in, units, &out, out_end, codes, stop)
 *       the units consumed; advances out
 *   K::block_bytes<R>, K::block_room<R>   what a block needs of input and
 *       room
 *
 * The scalar set is plain code and exists everywhere; a level without a set
 * of its own (NEON) runs it.
 */
#ifndef KERNELS_UNICODE_TO_GB18030_KERNELS_H
#define KERNELS_UNICODE_TO_GB18030_KERNELS_H

#include <stddef.h>

#include "encodings/gb18030_bmp_codes.h"
#include "generic_iconv/pair_loop.h"
#include "kernels/unicode_to_gb18030_scalar.h"
#if defined(__x86_64__)
#include "kernels/unicode_to_gb18030_x86.h"
#endif

template <kernel_level L>
struct UnicodeToGb18030Kernels {
    /* Plain runs a character at a time. */
    template <class R>
    static constexpr size_t block_bytes = R::unit;
    template <class R>
    static constexpr size_t block_room = 2;

    template <class R>
    static UNICODE_GB18030_KERNEL size_t ascii_units(const unsigned char *in, size_t units,
                                                     unsigned char *out,
                                                     const unsigned char stop[3]) {
#if defined(__x86_64__)
        if constexpr (L == KERNEL_SSE2) return unicode_ascii_units_sse2<R>(in, units, out, stop);
#endif
        return unicode_ascii_units_scalar<R>(in, units, out, stop);
    }
    template <class R>
    static UNICODE_GB18030_KERNEL size_t blocks_run(const unsigned char *in, size_t units,
                                                    unsigned char **out,
                                                    const unsigned char *out_end,
                                                    const gb18030_bmp_codes &codes,
                                                    const unsigned char stop[3]) {
        if constexpr (R::unit == 1)
            return unicode_utf8_runs_scalar(in, units, out, out_end, codes, stop);
        else
            return unicode_bmp_blocks_scalar<R>(in, units, out, out_end, codes, stop);
    }
};

#if defined(__x86_64__)
template <>
struct UnicodeToGb18030Kernels<KERNEL_AVX2> {
    template <class R>
    static constexpr size_t block_bytes =
        R::unit == 1 ? R::unit : R::unit *UNICODE_AVX2_BLOCK_UNITS;
    template <class R>
    static constexpr size_t block_room = R::unit == 1 ? 2 : UNICODE_AVX2_BLOCK_ROOM;

    template <class R>
    static UNICODE_GB18030_KERNEL size_t ascii_units(const unsigned char *in, size_t units,
                                                     unsigned char *out,
                                                     const unsigned char stop[3]) {
        return unicode_ascii_units_sse2<R>(in, units, out, stop);
    }
    template <class R>
    static UNICODE_GB18030_KERNEL size_t blocks_run(const unsigned char *in, size_t units,
                                                    unsigned char **out,
                                                    const unsigned char *out_end,
                                                    const gb18030_bmp_codes &codes,
                                                    const unsigned char stop[3]) {
        if constexpr (R::unit == 1)
            return unicode_utf8_runs_scalar(in, units, out, out_end, codes, stop);
        else
            return unicode_bmp_blocks_avx2<R>(in, units, out, out_end, codes, stop);
    }
};

template <>
struct UnicodeToGb18030Kernels<KERNEL_AVX512> {
    template <class R>
    static constexpr size_t block_bytes =
        R::unit == 1 ? UNICODE_UTF8_BLOCK_BYTES : R::unit *UNICODE_BMP_BLOCK_UNITS;
    template <class R>
    static constexpr size_t block_room =
        R::unit == 1 ? UNICODE_UTF8_BLOCK_BYTES : UNICODE_BMP_BLOCK_ROOM;

    template <class R>
    static UNICODE_GB18030_KERNEL size_t ascii_units(const unsigned char *in, size_t units,
                                                     unsigned char *out,
                                                     const unsigned char stop[3]) {
        return unicode_ascii_units_avx512<R>(in, units, out, stop);
    }
    template <class R>
    static UNICODE_GB18030_KERNEL size_t blocks_run(const unsigned char *in, size_t units,
                                                    unsigned char **out,
                                                    const unsigned char *out_end,
                                                    const gb18030_bmp_codes &codes,
                                                    const unsigned char stop[3]) {
        if constexpr (R::unit == 1)
            return unicode_utf8_blocks_avx512(in, units, out, out_end, codes, stop);
        else
            return unicode_bmp_blocks_avx512<R>(in, units, out, out_end, codes, stop);
    }
};
#endif

#endif
