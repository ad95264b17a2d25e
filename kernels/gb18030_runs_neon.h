/* SPDX-License-Identifier: MIT */
/*
 * The runs of gb18030_runs.h sixteen bytes at a time with NEON (Advanced
 * SIMD), part of every AArch64 CPU: the same results as the plain versions,
 * which finish what is left of the input behind the last whole sixteen
 * bytes.
 *
 * A compare gives 0x00 or 0xFF a byte; narrowed by a shift of four its
 * sixteen bytes become sixteen nibbles of one 64-bit word, in which the
 * first byte that matched is the lowest set nibble.
 */
#ifndef KERNELS_GB18030_RUNS_NEON_H
#define KERNELS_GB18030_RUNS_NEON_H

#if !defined(__aarch64__) || !defined(__ARM_NEON)
#error "AArch64 kernels"
#endif

#include <arm_neon.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "kernels/gb18030_runs.h"

/* The lanes of a compare result as nibbles, the first lane lowest. */
GB18030_KERNEL uint64_t gb18030_lane_nibbles_neon(uint8x16_t lanes) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4)), 0);
}

/* gb18030_stray_byte_run. */
GB18030_KERNEL size_t gb18030_stray_byte_run_neon(const unsigned char *in, size_t max) {
    size_t i = 0;
    const uint8x16_t x80 = vdupq_n_u8(0x80);
    const uint8x16_t xff = vdupq_n_u8(0xFF);
    while (i + 16 <= max) {
        const uint8x16_t v = vld1q_u8(in + i);
        const uint8x16_t stray = vorrq_u8(vceqq_u8(v, x80), vceqq_u8(v, xff));
        const uint64_t others = gb18030_lane_nibbles_neon(vmvnq_u8(stray));
        if (others != 0) return i + (size_t)__builtin_ctzll(others) / 4;
        i += 16;
    }
    return i + gb18030_stray_byte_run(in + i, max - i);
}

/* gb18030_ascii_run. */
template <class W>
GB18030_KERNEL size_t gb18030_ascii_run_neon(const unsigned char *in, size_t max,
                                             unsigned char *out, const unsigned char stop[3]) {
    size_t i = 0;
    const uint8x16_t msb = vdupq_n_u8(MSB);
    const uint8x16_t stop0 = vdupq_n_u8(stop[0]);
    const uint8x16_t stop1 = vdupq_n_u8(stop[1]);
    const uint8x16_t stop2 = vdupq_n_u8(stop[2]);
    while (i + 16 <= max) {
        const uint8x16_t v = vld1q_u8(in + i);
        const uint8x16_t stops =
            vorrq_u8(vorrq_u8(vceqq_u8(v, stop0), vceqq_u8(v, stop1)), vceqq_u8(v, stop2));
        const uint64_t others = gb18030_lane_nibbles_neon(vorrq_u8(vcgeq_u8(v, msb), stops));
        if (others != 0) {
            /* The plain bytes in front of the first other one. */
            max = i + (size_t)__builtin_ctzll(others) / 4;
            for (; i < max; ++i) W::store(out + W::width * i, in[i]);
            return i;
        }
        if constexpr (W::width == 1)
            vst1q_u8(out + i, v);
        else
            for (size_t k = 0; k < 16; ++k) W::store(out + W::width * (i + k), in[i + k]);
        i += 16;
    }
    return gb18030_ascii_tail<W>(in, i, max, out, stop);
}

#endif
