/* SPDX-License-Identifier: MIT */
/*
 * The byte-order mark of the forms without a suffix (UTF-16, UTF-32).
 *
 * Writing: a big-endian mark, then big-endian text.  Reading: a mark at the
 * start of the text is consumed and sets the byte order; without one the text
 * is taken as big-endian.  A mark anywhere else is an ordinary U+FEFF.  (The
 * C library's iconv writes these forms little-endian after a little-endian
 * mark, and takes a text without a mark as little-endian; its marked output
 * reads correctly here, an unmarked text of its does not.)
 *
 * Private data: one record per conversion and side, saying how far the
 * conversion has got with the mark.  The suffixed readers and writers do the
 * byte work; these wrappers only decide which of them applies.
 */
#ifndef ENCODINGS_BYTE_ORDER_MARK_H
#define ENCODINGS_BYTE_ORDER_MARK_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/unicode_common.h"
#include "generic_iconv/generic_iconv.h"

enum : uint32_t {
    /* Reading: nothing read yet.  Writing: the mark is due. */
    BYTE_ORDER_UNDECIDED = 0,
    /* Reading: the text started without a mark and is big-endian. */
    BYTE_ORDER_BIG_ASSUMED = 1,
    /* Reading: a big-endian mark was read.  Writing: the mark was written. */
    BYTE_ORDER_BIG_MARKED = 2,
    /* Reading: a little-endian mark was read. */
    BYTE_ORDER_LITTLE_MARKED = 3
};

typedef struct byte_order_udata {
    uint32_t order; /* BYTE_ORDER_ value */
    uint32_t saved; /* order at the last checkpoint */
} byte_order_udata;

/* Slot init_udata: creates the record (malloc) or, at a reset, sets it back
 * in place, so that a mark is written or looked for again. */
int32_t init_byte_order_udata(void **udata);

/*
 * Slots save_udata and restore_udata.  A roll-back takes back a mark read or
 * written since the checkpoint, whose bytes the engine then reads again or
 * takes back from the output.  An order assumed for want of a mark is kept:
 * bytes read again where it was assumed are no mark and assume it again, and
 * the engine may roll back past characters that it keeps (the held
 * characters of a split escape), after which the start of the text is behind.
 */
void save_byte_order_udata(void *udata);
void restore_byte_order_udata(void *udata);

inline byte_order_udata *byte_order_of(void *udata) {
    return static_cast<byte_order_udata *>(udata);
}

/* The order that the unit of Unit bytes at in announces: a mark (U+FEFF in
 * either order) or, for any other unit, big-endian by assumption. */
template <size_t Unit>
uint32_t announced_byte_order(const unsigned char *in) {
    bool big = true;
    bool little = true;
    for (size_t i = 0; i < Unit; ++i) {
        /* U+FEFF big-endian: zero bytes, then FE FF. */
        const unsigned char mark_byte = i + 2 < Unit ? 0x00 : i + 2 == Unit ? 0xFE : 0xFF;
        big = big && in[i] == mark_byte;
        little = little && in[Unit - 1 - i] == mark_byte;
    }
    return big ? BYTE_ORDER_BIG_MARKED : little ? BYTE_ORDER_LITTLE_MARKED : BYTE_ORDER_BIG_ASSUMED;
}

using unicode_read_fn = int32_t (*)(generic_iconv_state *, const unsigned char *, size_t,
                                    uint32_t *);
using unicode_output_fn = int32_t (*)(generic_iconv_state *, uint32_t, unsigned char *, size_t);

/* Slot read_char of a form without suffix.  The first unit decides the order:
 * a mark is consumed as bytes without a character (ICV_INC_NO_CHAR).  With
 * less than a unit at the start nothing is decided (EINVAL). */
template <size_t Unit, unicode_read_fn ReadBig, unicode_read_fn ReadLittle>
int32_t read_with_byte_order_mark(generic_iconv_state *st, const unsigned char *inbuf,
                                  size_t inbytesleft, uint32_t *inc) {
    byte_order_udata *bo = byte_order_of(st->from_enc_udata);
    if (bo->order == BYTE_ORDER_UNDECIDED) {
        if (inbytesleft < Unit) {
            st->_errno = EINVAL;
            return 0;
        }
        bo->order = announced_byte_order<Unit>(inbuf);
        if (bo->order != BYTE_ORDER_BIG_ASSUMED) {
            *inc = ICV_INC_NO_CHAR;
            return (int32_t)Unit;
        }
    }
    return bo->order == BYTE_ORDER_LITTLE_MARKED ? ReadLittle(st, inbuf, inbytesleft, inc)
                                                 : ReadBig(st, inbuf, inbytesleft, inc);
}

/* Slot output_char of a form without suffix: big-endian, the first character
 * after set-up or a reset preceded by the mark.  Character and mark are
 * written together or not at all. */
template <size_t Unit, unicode_output_fn WriteBig>
int32_t output_with_byte_order_mark(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                    size_t outbytesleft) {
    byte_order_udata *bo = byte_order_of(st->to_enc_udata);
    if (bo->order != BYTE_ORDER_UNDECIDED) return WriteBig(st, inc, outbuf, outbytesleft);
    if (outbytesleft < Unit) {
        st->_errno = E2BIG;
        return 0;
    }
    const int32_t written = WriteBig(st, inc, outbuf + Unit, outbytesleft - Unit);
    if (written <= 0) return 0;
    (void)WriteBig(st, UNICODE_BYTE_ORDER_MARK, outbuf, Unit);
    bo->order = BYTE_ORDER_BIG_MARKED;
    return (int32_t)Unit + written;
}

#endif
