/*
 * GB18030 -> UCS-4BE, the pair of this module: the engine's loop with the
 * encoding functions called directly so that they are inlined, and plain runs
 * made of the GB18030 kernels.
 */
#include "modules/GB18030%UCS-4BE/pair_loop.h"

#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/GB18030_kernels.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/conversion_loop.h"

namespace {

struct Gb18030ToUcs4beCodec {
    static constexpr bool general = false;
    static constexpr bool plain_runs = true;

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
        using W = Ucs4beWriter;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        size_t chars = *outleft / W::width;
        while (p != end && chars != 0) {
            if (*p < MSB) {
                size_t max = (size_t)(end - p) < chars ? (size_t)(end - p) : chars;
                size_t n = gb18030_ascii_run<W>(p, max, o, stop);
                if (n == 0) break;
                p += n;
                o += W::width * n;
                chars -= n;
                continue;
            }
            /* Two-byte characters, the bulk of Chinese text. */
            if (end - p >= 2 && p[1] >= 0x40) {
                size_t n = 0;
                size_t bytes = gb18030_two_byte_run<W>(p, (size_t)(end - p), o, chars, stop, &n);
                p += bytes;
                o += W::width * n;
                chars -= n;
                if (bytes != 0) continue;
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
            W::store(o, ucs4);
            p += len;
            o += W::width;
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
};

size_t convert_gb18030_to_ucs4be(generic_iconv_state *st, const unsigned char **inbuf,
                                 size_t *inbytesleft, unsigned char **outbuf,
                                 size_t *outbytesleft) {
    return engine::convert_input<Gb18030ToUcs4beCodec>(st, inbuf, inbytesleft, outbuf,
                                                       outbytesleft);
}

} // namespace

const pair_loop gb18030_to_ucs4be_loop = {&gb18030_desc, &ucs4be_desc, convert_gb18030_to_ucs4be};
