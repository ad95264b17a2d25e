/* SPDX-License-Identifier: MIT */
/*
 * The x86-64 sets of GB18030 kernels (gb18030_kernels.h): SSE2, AVX2 and
 * AVX-512.  All three take the runs sixteen bytes at a time with SSE2; they
 * differ in their blocks, the AVX2 and AVX-512 sets have GB18030 -> UTF-8
 * blocks (gb18030_utf8_blocks_avx2.h, gb18030_utf8_blocks_x86.h), and the
 * AVX-512 set has the GB18030 -> UTF-8 groups beside.
 */
#ifndef KERNELS_GB18030_KERNELS_X86_H
#define KERNELS_GB18030_KERNELS_X86_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <stddef.h>

#include "encodings/gb18030_dense_tab.h"
#include "kernels/gb18030_blocks_x86.h"
#include "kernels/gb18030_kernels.h"
#include "kernels/gb18030_runs_x86.h"
#include "kernels/gb18030_utf8_blocks_avx2.h"
#include "kernels/gb18030_utf8_blocks_x86.h"
#include "kernels/gb18030_utf8_runs_avx512.h"

/* Gives a loop written over Gb18030Kernels<L> its x86-64 entry points, each forwarding to the
   kernel of one instruction set. What the three levels share, the runs and the four-byte
   look-ahead, sits in a common base; each specialization adds its own block converters. The sets
   are stateless and resolved at compile time: a flag or function in a specialization hides the
   base's of the same name, so callers must go through Gb18030Kernels<L>, never the base. */
struct Gb18030KernelsSse2Runs {
    /* True here although the base has no convert_blocks: each set derived from it has to supply
       one. */
    static constexpr bool blocks = true;
    static constexpr bool utf8_blocks = false;
    static constexpr bool utf8_groups = false;

    /* There is no room argument, so the caller bounds max by the output too: with W::width 2 and
       100 bytes of room, max may be at most 50. */
    template <class W>
    GB18030_KERNEL static size_t ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                                           const unsigned char stop[3]) {
        return gb18030_ascii_run_sse2<W>(in, max, out, stop);
    }
    /* Counts without writing or advancing anything; the bytes 80 FF 41 give 2. */
    GB18030_KERNEL static size_t stray_byte_run(const unsigned char *in, size_t max) {
        return gb18030_stray_byte_run_sse2(in, max);
    }
    GB18030_KERNEL static bool four_byte_form_near(const unsigned char *p, size_t left) {
        return gb18030_four_byte_form_near_sse2(p, left);
    }
};

template <>
struct Gb18030Kernels<KERNEL_SSE2> : Gb18030KernelsSse2Runs {
    /* out is passed by value, unlike in the UTF-8 converters, so the caller has to advance its own
       output pointer afterwards. */
    template <class W, class M = Gb18030Dense2000>
    static size_t convert_blocks(const unsigned char *in, size_t left, unsigned char *out,
                                 size_t room, const unsigned char stop[3], size_t *chars) {
        return gb18030_blocks_sse2<W, M>(in, left, out, room, stop, chars);
    }
};

template <>
struct Gb18030Kernels<KERNEL_AVX2> : Gb18030KernelsSse2Runs {
    /* Hides the base's false. utf8_block_room exists only in sets where this is true, so code that
       names it must sit behind a compile-time test of this flag. */
    static constexpr bool utf8_blocks = true;
    static constexpr size_t utf8_block_room = GB18030_UTF8_STORE_BLOCK_ROOM;
    template <class W, class M = Gb18030Dense2000>
    static size_t convert_blocks(const unsigned char *in, size_t left, unsigned char *out,
                                 size_t room, const unsigned char stop[3], size_t *chars) {
        return gb18030_blocks_avx2<W, M>(in, left, out, room, stop, chars);
    }
    template <class M = Gb18030Dense2000>
    static size_t convert_utf8_blocks(const unsigned char *in, size_t left, unsigned char **out,
                                      const unsigned char *out_end, const unsigned char stop[3]) {
        return gb18030_utf8_blocks_avx2<M>(in, left, out, out_end, stop);
    }
};

template <>
struct Gb18030Kernels<KERNEL_AVX512> : Gb18030KernelsSse2Runs {
    static constexpr bool utf8_blocks = true;
    static constexpr bool utf8_groups = true;
    /* Differs by name from the AVX2 set's constant, so a loop should ask K for the room instead of
       assuming one figure for both levels. */
    static constexpr size_t utf8_block_room = GB18030_UTF8_BLOCK_ROOM;

    template <class W, class M = Gb18030Dense2000>
    static size_t convert_blocks(const unsigned char *in, size_t left, unsigned char *out,
                                 size_t room, const unsigned char stop[3], size_t *chars) {
        return gb18030_blocks_avx512<W, M>(in, left, out, room, stop, chars);
    }
    template <class M = Gb18030Dense2000>
    static size_t convert_utf8_blocks(const unsigned char *in, size_t left, unsigned char **out,
                                      const unsigned char *out_end, const unsigned char stop[3]) {
        return gb18030_utf8_blocks_avx512<M>(in, left, out, out_end, stop);
    }
    /* Callable only under utf8_groups, which this set alone turns on. */
    template <class M = Gb18030Dense2000>
    static size_t two_byte_run_utf8(const unsigned char *in, size_t left, unsigned char **out,
                                    const unsigned char *out_end, const unsigned char stop[3]) {
        return gb18030_two_byte_run_utf8_vbmi<M>(in, left, out, out_end, stop);
    }
};

#endif
