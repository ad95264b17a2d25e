/* SPDX-License-Identifier: MIT */
/*
 * Blocks of 64 bytes copied as they are, for the pairs between code sets of
 * GB18030's form whose codes are mostly the same in both (GBK or GB2312 to
 * a GB18030 edition): ASCII is the same byte, and nearly every two-byte code
 * is the target's code of the same character.  A block is classified and its
 * characters found as in gb18030_blocks_x86.h, then cut in front of the
 * first two-byte character that Same::same(lead, trail) refuses (a code the
 * source lacks, or one the target writes otherwise) and of anything else
 * the classification refuses; what is left is the output.
 *
 * Each block stores 64 bytes whatever it takes, so the blocks need 64 bytes
 * of room and may write behind what they take, inside that room.  One
 * function per level, as gb18030_blocks_x86.h has them.
 */
#ifndef KERNELS_GB18030_COPY_BLOCKS_X86_H
#define KERNELS_GB18030_COPY_BLOCKS_X86_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <stddef.h>
#include <string.h>

#include "kernels/gb18030_block_size.h"
#include "kernels/gb18030_blocks_x86.h"

/*
 * Blocks at in[0 .. left) while a block's input (GB18030_BLOCK_READ bytes)
 * and 64 bytes of room are there, each taken up to its first character not
 * taken; stops behind a block that was not taken whole.  Advances *out;
 * returns the bytes consumed, which is the bytes written.
 */
#define GB18030_DEFINE_COPY_BLOCKS(LEVEL, TARGET, CLASSIFY)                                      \
    template <class Same>                                                                        \
    __attribute__((target(TARGET), noinline)) size_t gb18030_copy_blocks_##LEVEL(                \
        const unsigned char *in, size_t left, unsigned char **out, const unsigned char *out_end, \
        const unsigned char stop[3]) {                                                           \
        const unsigned char *p = in;                                                             \
        const unsigned char *const end = in + left;                                              \
        unsigned char *o = *out;                                                                 \
        while ((size_t)(end - p) >= GB18030_BLOCK_READ &&                                        \
               (size_t)(out_end - o) >= GB18030_BLOCK_BYTES) {                                   \
            const Gb18030BlockMasks m = CLASSIFY(p, stop);                                       \
            memcpy(o, p, GB18030_BLOCK_BYTES);                                                   \
            if ((m.high | m.stop) == 0) {                                                        \
                p += GB18030_BLOCK_BYTES;                                                        \
                o += GB18030_BLOCK_BYTES;                                                        \
                continue;                                                                        \
            }                                                                                    \
            Gb18030BlockChars c = gb18030_block_chars(m);                                        \
            gb18030_block_cut_where(p, &c, [](unsigned char lead, unsigned char trail) {         \
                return !Same::same(lead, trail);                                                 \
            });                                                                                  \
            p += c.bytes;                                                                        \
            o += c.bytes;                                                                        \
            if (!c.go_on) break;                                                                 \
        }                                                                                        \
        *out = o;                                                                                \
        return (size_t)(p - in);                                                                 \
    }

GB18030_DEFINE_COPY_BLOCKS(sse2, "sse2", gb18030_classify_sse2)
GB18030_DEFINE_COPY_BLOCKS(avx2, "avx2,bmi,bmi2", gb18030_classify_avx2)
GB18030_DEFINE_COPY_BLOCKS(avx512, "avx512f,avx512bw,bmi,bmi2", gb18030_classify_avx512)

#undef GB18030_DEFINE_COPY_BLOCKS

#endif
