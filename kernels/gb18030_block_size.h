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

/* Where a loop tries blocks again behind a try that took less than half a
 * block (text dense in characters that end a block, where blocks cost more
 * than they save): a block's worth further on, twice that after the next
 * such try, and so on up to 16 blocks' worth; a try that takes more sets
 * the distance back. */
struct Gb18030BlockRetry {
    const unsigned char *from;
    size_t skip = GB18030_BLOCK_BYTES;

    explicit Gb18030BlockRetry(const unsigned char *start) : from(start) {}
    bool due(const unsigned char *p) const { return p >= from; }
    /* After a try that took `bytes` and left the input at p, of end. */
    void tried(const unsigned char *p, const unsigned char *end, size_t bytes) {
        if (bytes >= GB18030_BLOCK_BYTES / 2) {
            skip = GB18030_BLOCK_BYTES;
            return;
        }
        from = (size_t)(end - p) > skip ? p + skip : end;
        if (skip < 16 * GB18030_BLOCK_BYTES) skip *= 2;
    }
};

#endif
