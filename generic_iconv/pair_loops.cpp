/*
 * GB18030 -> UCS-4BE, the pair of this module, with the encoding functions
 * called directly so that they are inlined into the loop.
 */
#include "generic_iconv/pair_loops.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/conversion_loop.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Gb18030ToUcs4beCodec {
    static constexpr bool general = false;

    static int32_t read(generic_iconv_state *st, const unsigned char *in, size_t left,
                        uint32_t *inc) {
        return read_gb18030_char(st, in, left, inc);
    }
    static int32_t output(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                          size_t left) {
        return output_ucs4_char(st, inc, out, left);
    }
    static int32_t inc_to_ucs4(generic_iconv_state *, uint32_t *ucs4, size_t *len,
                               uint32_t inc) {
        return gb18030_inc_to_ucs4(ucs4, len, inc);
    }
    static int32_t ucs4_to_inc(generic_iconv_state *, uint32_t *inc, const uint32_t *ucs4,
                               size_t len) {
        return dummy_ucs4_to_inc(inc, ucs4, len);
    }
    static int32_t hex_to_int(generic_iconv_state *, uint32_t inc) { return ascii_hex_to_int(inc); }
    /* Neither encoding checkpoints its private data. */
    static void source_save(generic_iconv_state *) {}
    static void source_restore(generic_iconv_state *) {}
    static void target_save(generic_iconv_state *) {}
    static void target_restore(generic_iconv_state *) {}

    /*
     * Leading characters that are whole, well formed and mapped need none of
     * the loop's rules: each is read, mapped and written as four bytes, with
     * the encodings' own framing and lookup.  The run stops in front of
     * anything else (illegal, cut short, unmapped), in front of the stop
     * codes, and when fewer than four bytes of room are left, and the loop's
     * step takes over there.
     */
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in,
                                    size_t left, unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        /* Multibyte codes are 0x8140 and up, so only one-byte characters can
         * be stop codes here: they are kept in stop bytes, 0x80 (never a
         * one-byte character) where there is none.  A stop code of another
         * kind leaves every character to the loop's steps. */
        unsigned char stop[3] = {MSB, MSB, MSB};
        for (size_t k = 0; k < stops.count; ++k) {
            if (stops.codes[k] >= MSB) return 0;
            stop[k] = (unsigned char)stops.codes[k];
        }
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        size_t chars = *outleft / 4; /* each character writes four bytes */
        while (p != end && chars != 0) {
            if (*p < MSB) {
                size_t n =
                    ascii_run(p, (size_t)(end - p) < chars ? (size_t)(end - p) : chars, o, stop);
                if (n == 0) break;
                p += n;
                o += 4 * n;
                chars -= n;
                continue;
            }
            /* Two-byte characters, the bulk of Chinese text, one after
             * another, each looked up as gbk2_to_ucs4 does: the record at the
             * computed index.  gbk_unicode_tab holds every two-byte code and
             * nothing else, so a matching record also proves the two bytes a
             * well-formed two-byte character; anything else (ASCII, a
             * four-byte form, illegal bytes) finds no match and stops there.
             * A second byte below 0x40 (a four-byte form's digit) goes on
             * before it costs a look at the table. */
            if (end - p >= 2 && p[1] >= 0x40) {
                const unsigned char *const start = p;
#if defined(__SSE2__)
                while (end - p >= 16 && chars >= 9 && p[0] >= MSB && p[1] >= 0x40) {
                    size_t n = 0;
                    const size_t bytes = two_byte_block(p, o, stop, &n);
                    if (bytes == 0) break;
                    p += bytes;
                    o += 4 * n;
                    chars -= n;
                }
#endif
                const unsigned char *const scalar_end =
                    p + 2 * ((size_t)(end - p) / 2 < chars ? (size_t)(end - p) / 2 : chars);
                const unsigned char *const scalar_start = p;
                while (p != scalar_end) {
                    const uint32_t guess = gbk_index_guess(p[0], p[1]);
                    if (p[1] < 0x40 || guess >= GBK_UNICODE_TAB_LEN) break;
                    const mapping_record rec = gbk_unicode_tab[guess];
                    if (rec.key != ((uint32_t)p[0] << 8 | p[1])) break;
                    store_ucs4be(o, rec.value);
                    p += 2;
                    o += 4;
                }
                chars -= (size_t)(p - scalar_start) / 2;
                if (p != start) continue;
            }
            /* Any other character: framed by the reader's rule, and four-byte
             * ones looked up as gb18030_inc_to_ucs4 does. */
            int32_t error = 0;
            int32_t len = gb18030_frame(p, (size_t)(end - p), &error);
            if (error != 0) break;
            uint32_t ucs4;
            int32_t found = len == 2 ? gbk2_to_ucs4(p[0], p[1], &ucs4)
                                     : gbk4_to_ucs4(load_be32(p), &ucs4);
            if (!found) break;
            store_ucs4be(o, ucs4);
            p += len;
            o += 4;
            chars -= 1;
        }
        if (p != in) {
            ucs4_decide_on_output(&static_cast<unicode_udata *>(st->to_enc_udata)->word);
            *outleft -= (size_t)(o - out);
        }
        return (size_t)(p - in);
    }

private:
    static uint32_t load_be32(const unsigned char *in) {
        uint32_t v;
        memcpy(&v, in, 4);
        return __builtin_bswap32(v);
    }
    static void store_ucs4be(unsigned char *out, uint32_t u) {
        u = __builtin_bswap32(u);
        memcpy(out, &u, 4);
    }

#if defined(__SSE2__)
    /*
     * The two-byte characters among the eight byte pairs at in[0 .. 16), up
     * to the first pair that is not one, converted as the loop above does
     * one by one, and when that pair starts with a one-byte character that
     * is not a stop byte, that character too (as in Chinese text with ASCII
     * punctuation).  Stores the characters written in *chars and returns the
     * bytes consumed.  The pairs are checked and their indexes and keys
     * computed sixteen bits a lane; the records are then checked one by one.
     */
    static size_t two_byte_block(const unsigned char *in, unsigned char *out,
                                 const unsigned char stop[3], size_t *chars) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        /* Lead bytes 0x81-0xFE and second bytes 0x40-0xFE keep the index
         * inside the table; the record's key decides the rest (0x7F). */
        const __m128i low = _mm_set1_epi16(0x4081);
        const __m128i span = _mm_set1_epi16((short)0xBE7D);
        const __m128i x = _mm_sub_epi8(v, low);
        const unsigned in_range =
            (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, span), x));

        /* Lanes: lead | second << 8.  The index is lead * 190 + second -
         * (second >= 0x80) - (0x81 * 190 + 0x40), modulo 2^16. */
        const __m128i lead = _mm_and_si128(v, _mm_set1_epi16(0xFF));
        const __m128i second = _mm_srli_epi16(v, 8);
        __m128i index = _mm_add_epi16(_mm_mullo_epi16(lead, _mm_set1_epi16(190)), second);
        index = _mm_add_epi16(index, _mm_cmpgt_epi16(second, _mm_set1_epi16(0x7F)));
        index = _mm_sub_epi16(index, _mm_set1_epi16(0x81 * 190 + 0x40));
        const __m128i key = _mm_or_si128(_mm_slli_epi16(v, 8), second);
        uint16_t indexes[8], keys[8];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(indexes), index);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(keys), key);
        const size_t pairs = (size_t)__builtin_ctz(~in_range | 0x10000u) / 2;
        size_t n = 0;
        for (; n < pairs; ++n) {
            const mapping_record rec = gbk_unicode_tab[indexes[n]];
            if (rec.key != keys[n]) {
                *chars = n;
                return 2 * n;
            }
            store_ucs4be(out + 4 * n, rec.value);
        }
        if (n < 8) {
            const unsigned char b = in[2 * n];
            if (b < MSB && b != stop[0] && b != stop[1] && b != stop[2]) {
                store_ucs4be(out + 4 * n, b);
                *chars = n + 1;
                return 2 * n + 1;
            }
        }
        *chars = n;
        return 2 * n;
    }
#endif

    /* Writes the leading one-byte characters of in[0 .. max) that are not
     * stop bytes as UCS-4BE; returns how many there were. */
    static size_t ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                            const unsigned char stop[3]) {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i stop0 = _mm_set1_epi8((char)stop[0]);
        const __m128i stop1 = _mm_set1_epi8((char)stop[1]);
        const __m128i stop2 = _mm_set1_epi8((char)stop[2]);
        while (i + 16 <= max) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, stop0), _mm_cmpeq_epi8(bytes, stop1)),
                             _mm_cmpeq_epi8(bytes, stop2));
            const unsigned others = (unsigned)_mm_movemask_epi8(_mm_or_si128(bytes, stops));
            if (others != 0) {
                /* The plain bytes in front of the first other one. */
                max = i + (size_t)__builtin_ctz(others);
                for (; i < max; ++i) store_ucs4be(out + 4 * i, in[i]);
                return i;
            }
            /* 00 b: 16-bit halves; 00 00 00 b: big-endian 32-bit values. */
            const __m128i low = _mm_unpacklo_epi8(zero, bytes);
            const __m128i high = _mm_unpackhi_epi8(zero, bytes);
            __m128i *o = reinterpret_cast<__m128i *>(out + 4 * i);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(zero, low));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(zero, low));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(zero, high));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(zero, high));
            i += 16;
        }
#endif
        for (; i < max && in[i] < MSB && in[i] != stop[0] && in[i] != stop[1] && in[i] != stop[2];
             ++i)
            store_ucs4be(out + 4 * i, in[i]);
        return i;
    }
};

bool is_gb18030_to_ucs4be(const generic_iconv_state *st) {
    const encoding_desc *from = st->from_enc;
    const encoding_desc *to = st->to_enc;
    return from->read_char == read_gb18030_char && from->inc_to_ucs4 == gb18030_inc_to_ucs4 &&
           from->hex_to_int == ascii_hex_to_int && from->save_udata == nullptr &&
           from->restore_udata == nullptr && to->output_char == output_ucs4_char &&
           to->ucs4_to_inc == dummy_ucs4_to_inc && to->save_udata == nullptr &&
           to->restore_udata == nullptr;
}

} // namespace

bool convert_with_specialised_loop(generic_iconv_state *st, const unsigned char **inbuf,
                                   size_t *inbytesleft, unsigned char **outbuf,
                                   size_t *outbytesleft, size_t *result) {
    if (st->from_wchar || st->to_wchar || st->inc_to_inc != nullptr ||
        st->compose_table != nullptr || st->from_enc == st->to_enc || !is_gb18030_to_ucs4be(st))
        return false;
    *result = engine::convert_input<Gb18030ToUcs4beCodec>(st, inbuf, inbytesleft, outbuf,
                                                          outbytesleft);
    return true;
}
