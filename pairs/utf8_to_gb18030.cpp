/*
 * UTF-8 -> GB18030: the engine's loop with the encoding functions called
 * directly so that they are inlined, and plain runs: ASCII many bytes at a
 * time, other characters framed by the UTF-8 reader's rule and looked up in
 * the dense inverse table of gb18030_dense_tab.h (a quarter of the size of
 * the record table, so generated text of many characters stays in the
 * caches); code points above the BMP as ucs4_to_gb18030_inc does.
 */
#include "pairs/utf8_to_gb18030.h"

#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/UTF-8.h"
#include "encodings/encoding_common.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_runs_sse2.h"
#include "kernels/unicode_writers_x86.h"

namespace {

/* The well-formed three-byte form at in (the BMP from U+0800, most of
 * Chinese text), framed as utf8_frame frames it: true and its code point in
 * *code; false for anything else, left to utf8_frame. */
inline bool utf8_frame_three_byte(const unsigned char *in, size_t left, uint32_t *code) {
    const unsigned lead = in[0];
    if ((lead & 0xF0u) != 0xE0u || left < 3) return false;
    const unsigned low = lead == 0xE0 ? 0xA0u : 0x80u;
    const unsigned high = lead == 0xED ? 0x9Fu : 0xBFu;
    if (in[1] < low || in[1] > high || (in[2] & 0xC0u) != 0x80u) return false;
    *code = (lead & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
    return true;
}

struct Utf8ToGb18030Codec : DirectCodec<read_utf8_char, output_gb18030_char, dummy_inc_to_ucs4,
                                         ucs4_to_gb18030_inc, ascii_hex_to_int> {
    /*
     * Leading characters that are whole, well formed and mapped.  The run
     * stops in front of anything else (illegal, cut short, without a GB18030
     * code), in front of the stop codes, and where the room ends, and the
     * loop's step takes over there.
     */
    static size_t convert_plain_run(generic_iconv_state *, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        /* The stop codes are the first characters of the escape prefixes and
         * NUL; the run handles them as ASCII bytes. */
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop)) return 0;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        while (p != end && o != out_end) {
            if (*p < MSB) {
                if (end - p >= 2 && p[1] >= MSB && !gb18030_is_stop(*p, stop)) {
                    /* A lone ASCII character, as punctuation between Chinese
                     * characters: not worth the wide kernel's set-up. */
                    *o++ = *p++;
                    continue;
                }
                /* ASCII is the same bytes in both encodings. */
                const size_t room = (size_t)(out_end - o);
                const size_t max = (size_t)(end - p) < room ? (size_t)(end - p) : room;
                const size_t n = gb18030_ascii_run<Utf8AsciiWriter>(p, max, o, stop);
                if (n == 0) break;
                p += n;
                o += n;
                continue;
            }
            uint32_t code = 0;
            int32_t len = 3;
            if (!utf8_frame_three_byte(p, (size_t)(end - p), &code)) {
                int32_t error = 0;
                len = utf8_frame(p, (size_t)(end - p), &error, &code);
                if (error != 0) break;
            }
            if (code < UCS_GB18030_DENSE_TAB_LEN) {
                const uint32_t index = ucs_gb18030_dense_tab[code];
                if (index == GB18030_INDEX_NONE) break;
                if ((size_t)(out_end - o) >= 4) {
                    o += gb18030_store_index(index, o);
                } else {
                    unsigned char mb[4];
                    const size_t written = gb18030_store_index(index, mb);
                    if (written > (size_t)(out_end - o)) break;
                    memcpy(o, mb, written);
                    o += written;
                }
            } else {
                unsigned char mb[4];
                const size_t written = ucs4_to_gb18030(code, mb);
                if (written == 0 || written > (size_t)(out_end - o)) break;
                memcpy(o, mb, written);
                o += written;
            }
            p += len;
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }
};

size_t convert_utf8_to_gb18030(generic_iconv_state *st, const unsigned char **inbuf,
                               size_t *inbytesleft, unsigned char **outbuf,
                               size_t *outbytesleft) {
    return engine::convert_input<Utf8ToGb18030Codec>(st, inbuf, inbytesleft, outbuf,
                                                     outbytesleft);
}

} // namespace

const pair_loop utf8_to_gb18030_loop = {&utf8_desc, &gb18030_desc, convert_utf8_to_gb18030};
