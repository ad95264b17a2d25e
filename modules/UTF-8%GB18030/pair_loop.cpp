/*
 * UTF-8 -> GB18030: the engine's loop with the encoding functions called
 * directly so that they are inlined, and plain runs: ASCII many bytes at a
 * time, other characters framed by the UTF-8 reader's rule and looked up as
 * ucs4_to_gb18030_inc does.
 */
#include "modules/UTF-8%GB18030/pair_loop.h"

#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/GB18030_kernels.h"
#include "encodings/UTF-8.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/conversion_loop.h"

namespace {

struct Utf8ToGb18030Codec {
    static constexpr bool general = false;
    static constexpr bool plain_runs = true;

    static int32_t read(generic_iconv_state *st, const unsigned char *in, size_t left,
                        uint32_t *inc) {
        return read_utf8_char(st, in, left, inc);
    }
    static int32_t output(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                          size_t left) {
        return output_gb18030_char(st, inc, out, left);
    }
    static int32_t inc_to_ucs4(generic_iconv_state *, uint32_t *ucs4, size_t *len,
                               uint32_t inc) {
        return dummy_inc_to_ucs4(ucs4, len, inc);
    }
    static int32_t ucs4_to_inc(generic_iconv_state *, uint32_t *inc, const uint32_t *ucs4,
                               size_t len) {
        return ucs4_to_gb18030_inc(inc, ucs4, len);
    }
    static int32_t hex_to_int(generic_iconv_state *, uint32_t inc) { return ascii_hex_to_int(inc); }
    /* Neither encoding keeps private data. */
    static void source_save(generic_iconv_state *) {}
    static void source_restore(generic_iconv_state *) {}
    static void target_save(generic_iconv_state *) {}
    static void target_restore(generic_iconv_state *) {}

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
        for (size_t k = 0; k < stops.count; ++k) {
            if (stops.codes[k] >= MSB) return 0;
            stop[k] = (unsigned char)stops.codes[k];
        }
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        while (p != end && o != out_end) {
            if (*p < MSB) {
                /* ASCII is the same bytes in both encodings. */
                const size_t room = (size_t)(out_end - o);
                const size_t max = (size_t)(end - p) < room ? (size_t)(end - p) : room;
                const size_t n = gb18030_ascii_run<Utf8AsciiWriter>(p, max, o, stop);
                if (n == 0) break;
                p += n;
                o += n;
                continue;
            }
            int32_t error = 0;
            uint32_t code = 0;
            const int32_t len = utf8_frame(p, (size_t)(end - p), &error, &code);
            if (error != 0) break;
            unsigned char mb[4];
            const size_t written = ucs4_to_gb18030(code, mb);
            if (written == 0 || written > (size_t)(out_end - o)) break;
            memcpy(o, mb, written);
            o += written;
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
