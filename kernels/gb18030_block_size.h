/* SPDX-License-Identifier: MIT */
/*
 * The size of the blocks of gb18030_blocks_x86.h, for the code around them,
 * which is written once for every level and so also where no level has
 * blocks.
 */
#ifndef KERNELS_GB18030_BLOCK_SIZE_H
#define KERNELS_GB18030_BLOCK_SIZE_H

#include <stddef.h>

/* Bytes a block reads: 64 and the byte behind, looked at (never used) when
 * the last character is a one-byte one. */
inline constexpr size_t GB18030_BLOCK_BYTES = 64;
inline constexpr size_t GB18030_BLOCK_READ = GB18030_BLOCK_BYTES + 1;

#endif
