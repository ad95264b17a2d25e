/* SPDX-License-Identifier: MIT */
/*
 * The AArch64 set of GB18030 kernels (gb18030_kernels.h): the runs sixteen
 * bytes at a time with NEON; no blocks.
 */
#ifndef KERNELS_GB18030_KERNELS_NEON_H
#define KERNELS_GB18030_KERNELS_NEON_H

#if !defined(__aarch64__) || !defined(__ARM_NEON)
#error "AArch64 kernels"
#endif

#include <stddef.h>

#include "kernels/gb18030_kernels.h"
#include "kernels/gb18030_runs_neon.h"

template <>
struct Gb18030Kernels<KERNEL_NEON> {
    static constexpr bool blocks = false;
    static constexpr bool utf8_blocks = false;
    static constexpr bool utf8_groups = false;

    template <class W>
    GB18030_KERNEL static size_t ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                                           const unsigned char stop[3]) {
        return gb18030_ascii_run_neon<W>(in, max, out, stop);
    }
    GB18030_KERNEL static size_t stray_byte_run(const unsigned char *in, size_t max) {
        return gb18030_stray_byte_run_neon(in, max);
    }
};

#endif
