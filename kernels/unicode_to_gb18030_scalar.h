/*
 * Writing GB18030 from code units of the Unicode forms many characters at a
 * time, in plain code: the scalar kernels of kernels/unicode_to_gb18030_kernels.h,
 * and what the kernels of every level share.
 *
 * The units are those of a reader (pairs/unicode_readers.h): R::unit bytes
 * (1, 2 or 4) in the order R::big_endian.  stop[3]: one-byte characters in
 * front of which a run stops, MSB filling the places not needed (as in
 * kernels/gb18030_runs.h).
 */
#ifndef KERNELS_UNICODE_TO_GB18030_SCALAR_H
#define KERNELS_UNICODE_TO_GB18030_SCALAR_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/gb18030_bmp_codes.h"

#define UNICODE_GB18030_KERNEL __attribute__((always_inline)) inline

/* The unit at p, as a number. */
template <class R>
UNICODE_GB18030_KERNEL uint32_t unicode_unit_at(const unsigned char *p) {
    if constexpr (R::unit == 1) return p[0];
    if constexpr (R::unit == 2)
        return R::big_endian ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
    return R::big_endian
               ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
               : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

UNICODE_GB18030_KERNEL bool unicode_is_stop(uint32_t u, const unsigned char stop[3]) {
    return u == stop[0] || u == stop[1] || u == stop[2];
}

/* Writes the leading units of in[0 .. units) that are ASCII and not stop
 * bytes, a byte each; returns how many there were. */
template <class R>
UNICODE_GB18030_KERNEL size_t unicode_ascii_units_scalar(const unsigned char *in, size_t units,
                                                        unsigned char *out,
                                                        const unsigned char stop[3]) {
    size_t i = 0;
    for (; i < units; ++i) {
        const uint32_t u = unicode_unit_at<R>(in + R::unit * i);
        if (u >= 0x80 || unicode_is_stop(u, stop)) break;
        out[i] = (unsigned char)u;
    }
    return i;
}

/*
 * The code points the kernels of blocks take up beside ASCII: the BMP
 * without the surrogates and without U+FEFF, U+FFFE and U+FFFF, which some
 * forms read otherwise (UCS-4BE skips the first and refuses the others).
 * Every reader frames such a unit as the one-unit character of that code
 * point.
 */
UNICODE_GB18030_KERNEL bool unicode_block_code_point(uint32_t u) {
    return u < 0xFFFE && u != 0xFEFF && (u - 0xD800u) >= 0x800u;
}

#endif
