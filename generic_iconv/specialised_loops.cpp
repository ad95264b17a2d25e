/*
 * GB18030 -> UCS-4BE, the pair of this module, with the encoding functions
 * called directly so that they are inlined into the loop.
 */
#include "generic_iconv/specialised_loops.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/conversion_loop.h"

namespace {

// Converts GB18030 to big-endian UCS-4 by instantiating engine::convert_input with a codec whose
// static members forward to the encoding functions. convert_with_specialised_loop is the way in:
// it refuses, leaving everything untouched, unless the state's bindings and the functions in both
// descriptors match what the codec hard-wires. The codec holds no data of its own; what it changes
// lives in the state and the caller's buffers.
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

    /* Leading ASCII bytes map to themselves and write four bytes each; they
     * are converted without the per-character steps.  (The loop calls this
     * only outside one-shot mode, where NUL is an ordinary character.) */
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in,
                                    size_t left, unsigned char *out, size_t *outleft) {
        // Bounded by input and by whole four-byte slots: left 10 with *outleft 15 gives min(10, 3)
        // = 3. Less than four bytes of room gives 0, and nothing is touched.
        size_t count = left < *outleft / 4 ? left : *outleft / 4;
        size_t i = 0;
        // The input must start on a character boundary, since the second byte of a four-byte form
        // is an ASCII digit: 41 81 30 stops at 81 with i = 1.
        while (i < count && in[i] < MSB) {
            out[4 * i] = 0;
            out[4 * i + 1] = 0;
            out[4 * i + 2] = 0;
            out[4 * i + 3] = in[i];
            ++i;
        }
        if (i != 0) {
            // These bytes bypass output_ucs4_char, so the target's state word is updated here, and
            // only if something was written.
            ucs4_decide_on_output(&static_cast<unicode_udata *>(st->to_enc_udata)->word);
            *outleft -= 4 * i;
        }
        return i;
    }
};

bool is_gb18030_to_ucs4be(const generic_iconv_state *st) {
    const encoding_desc *from = st->from_enc;
    const encoding_desc *to = st->to_enc;
    // Functions are compared, not descriptor addresses, so a copied descriptor also qualifies. The
    // save and restore slots must be null because the codec's hooks do nothing.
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
    // *result is written only when the pair matches.
    if (st->from_wchar || st->to_wchar || st->inc_to_inc != nullptr ||
        st->compose_table != nullptr || st->from_enc == st->to_enc || !is_gb18030_to_ucs4be(st))
        return false;
    *result = engine::convert_input<Gb18030ToUcs4beCodec>(st, inbuf, inbytesleft, outbuf,
                                                          outbytesleft);
    return true;
}
