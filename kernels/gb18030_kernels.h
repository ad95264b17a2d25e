/* SPDX-License-Identifier: MIT */
/*
 * The GB18030 kernels of each level (kernel_levels.h), as one set a level, so
 * that a pair loop written once over Gb18030Kernels<L> names no instruction
 * set.  A set K has
 *
 *   K::ascii_run<W>(in, max, out, stop)    gb18030_ascii_run
 *   K::stray_byte_run(in, max)             gb18030_stray_byte_run
 *
 * and, where K::blocks is true, the 64-byte blocks of any mix of one-byte and
 * two-byte characters (gb18030_blocks_x86.h):
 *
 *   K::convert_blocks<W, M>(in, left, out, room, stop, &chars)
 *   K::four_byte_form_near(p, left)        where blocks would stop at once
 *   K::copy_blocks<Same>(in, left, &out, out_end, stop)
 *                                          blocks copied as they are
 *                                          (gb18030_copy_blocks_x86.h)
 *
 * and, where K::utf8_blocks is true, the GB18030 -> UTF-8 blocks, which need
 * K::utf8_block_room bytes of room (gb18030_utf8_blocks_x86.h at the AVX-512
 * level, gb18030_utf8_blocks_avx2.h at AVX2):
 *
 *   K::convert_utf8_blocks<M>(in, left, &out, out_end, stop)
 *
 * and, where K::utf8_groups is true, the groups of sixteen two-byte
 * characters of the AVX-512 level (gb18030_utf8_runs_avx512.h):
 *
 *   K::two_byte_run_utf8<M>(in, left, &out, out_end, stop)
 *
 * The scalar set is plain code; the others are defined only where this build
 * has their level (kernel_level_built).
 */
#ifndef KERNELS_GB18030_KERNELS_H
#define KERNELS_GB18030_KERNELS_H

#include <stddef.h>

#include "kernels/gb18030_block_size.h"
#include "kernels/gb18030_runs.h"
#include "kernels/kernel_levels.h"
#include "kernels/unicode_writers.h"

template <kernel_level L>
struct Gb18030Kernels;

template <>
struct Gb18030Kernels<KERNEL_SCALAR> {
    static constexpr bool blocks = false;
    static constexpr bool utf8_blocks = false;
    static constexpr bool utf8_groups = false;

    template <class W>
    GB18030_KERNEL static size_t ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                                           const unsigned char stop[3]) {
        return gb18030_ascii_run<W>(in, max, out, stop);
    }
    GB18030_KERNEL static size_t stray_byte_run(const unsigned char *in, size_t max) {
        return gb18030_stray_byte_run(in, max);
    }
};

#if defined(__x86_64__)
#include "kernels/gb18030_kernels_x86.h"
#elif ICV_KERNEL_NEON
#include "kernels/gb18030_kernels_neon.h"
#endif

/* The one-byte characters at *in that are not stop bytes, as far as the input
 * (to end) and the room (to out_end) go, written a byte each by the ASCII
 * run of the set K: for targets where ASCII is the same byte (UTF-8, the GB
 * code sets).  Advances *in and *out; returns how many. */
template <class K>
GB18030_KERNEL size_t gb18030_same_byte_ascii_run(const unsigned char **in,
                                                  const unsigned char *end, unsigned char **out,
                                                  const unsigned char *out_end,
                                                  const unsigned char stop[3]) {
    const size_t room = (size_t)(out_end - *out);
    const size_t max = (size_t)(end - *in) < room ? (size_t)(end - *in) : room;
    const size_t n = K::template ascii_run<Utf8AsciiWriter>(*in, max, *out, stop);
    *in += n;
    *out += n;
    return n;
}

#endif
