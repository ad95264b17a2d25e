/*
 * The UCS-4 big-endian encoding: four bytes per character, most significant
 * first, never a byte-order mark.  The internal code is the code point.
 *
 * Private data: one byte-order word per conversion and side, of which three
 * 4-bit fields are used; every other bit is left as found.
 */
#ifndef ENCODINGS_UCS_4_H
#define ENCODINGS_UCS_4_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <immintrin.h>

#include "generic_iconv/generic_iconv.h"

#define ICV_UCS4_PATH "../encodings/UCS-4"

extern "C" const encoding_desc ucs4be_desc;

/* Fields of the byte-order word. */
#define UCS4_ENDIAN_DECIDED_MASK 0x00Fu /* 1 once the byte order is decided */
#define UCS4_LITTLE_ENDIAN_MASK 0x0F0u  /* 0: big-endian, the only value stored */
#define UCS4_BOM_HANDLED_MASK 0xF00u    /* 1: no byte-order mark is due */
#define UCS4_FIELDS_MASK 0xFFFu

typedef struct unicode_udata {
    uint32_t word;
    uint32_t unused;
} unicode_udata;

int32_t init_unicode_udata(void **udata);
void assign_endianness(uint32_t *word);
void set_endianness(uint32_t *word, const unsigned char *inbuf);
void detect_endianness(uint32_t *word, const unsigned char *inbuf);
int32_t read_ucs4_char(generic_iconv_state *st, const unsigned char *inbuf,
                       size_t inbytesleft, uint32_t *inc);

/* Big-endian, decided on first use; the decision always comes out the same. */
inline void ucs4_decide_on_output(uint32_t *word) {
    if ((*word & UCS4_ENDIAN_DECIDED_MASK) == 0) assign_endianness(word);
}

/* Slot output_char: the code as four bytes, unchecked (the engine judged it). */
inline int32_t output_ucs4_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                size_t outbytesleft) {
    ucs4_decide_on_output(&static_cast<unicode_udata *>(st->to_enc_udata)->word);
    if (outbytesleft < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    outbuf[0] = (unsigned char)(inc >> 24);
    outbuf[1] = (unsigned char)(inc >> 16);
    outbuf[2] = (unsigned char)(inc >> 8);
    outbuf[3] = (unsigned char)inc;
    return 4;
}

/* The UCS-4BE form of code points, unchecked, for loops that write many at a
 * time (a fixed-width writer of GB18030_kernels.h). */
struct Ucs4beWriter {
    static constexpr size_t width = 4;

    static void store(unsigned char *out, uint32_t code_point) {
        code_point = __builtin_bswap32(code_point);
        memcpy(out, &code_point, 4);
    }
#if defined(__SSE2__)
    /* Sixteen code points below 0x100, given as bytes: 64 bytes. */
    static void store_bytes16(unsigned char *out, __m128i bytes) {
        /* 00 b: 16-bit halves; 00 00 00 b: big-endian 32-bit values. */
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi8(zero, bytes);
        const __m128i high = _mm_unpackhi_epi8(zero, bytes);
        __m128i *o = reinterpret_cast<__m128i *>(out);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(zero, low));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(zero, low));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(zero, high));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(zero, high));
    }
#endif
    /* The first count of sixteen code points, 32-bit lanes of values. */
    __attribute__((target("avx512f,avx512bw"))) static void
    store_lanes16(unsigned char *out, __m512i values, unsigned count) {
        const __m512i swap = _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
        _mm512_mask_storeu_epi32(out, (__mmask16)((1u << count) - 1),
                                 _mm512_shuffle_epi8(values, swap));
    }
};

#endif
