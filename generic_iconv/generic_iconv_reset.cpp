// SPDX-License-Identifier: MIT
#include "generic_iconv/generic_iconv_reset.h"

#include <errno.h>

#include "generic_iconv/consistency_check.h"
#include "generic_iconv/conversion_loop.h"

namespace {

// The private data already exists after a successful open, so init_udata re-initialises it in
// place instead of allocating.
void reset_conversion(generic_iconv_state *st) {
    st->_errno = 0;
    if (st->from_enc->init_udata != NULL) (void)st->from_enc->init_udata(&st->from_enc_udata);
    if (st->to_enc->init_udata != NULL) (void)st->to_enc->init_udata(&st->to_enc_udata);
}

// Sets both error places, because a negative return from output_reset may come without E2BIG in
// the state.
size_t flush_failed(generic_iconv_state *st) {
    st->_errno = E2BIG;
    errno = E2BIG;
    return (size_t)-1;
}

}  // namespace

size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft) {
    if (outbuf == NULL || *outbuf == NULL) {
        reset_conversion(st);
        return 0;
    }

    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    size_t outleft = *outbytesleft;
    /* Only the flush's own writes can make it fail. */
    st->_errno = 0;
    SlotCodec::source_restore(st);

    if (st->hex_buf_len != 0) {
        if (!engine::write_held_as_text<SlotCodec>(st, st->hex_buf, st->hex_buf_len, &out,
                                                   &outleft))
            return flush_failed(st);
        // Cleared as soon as the text is written, so that a flush repeated after a later E2BIG
        // does not write it twice.
        st->hex_buf_len = 0;
    }
    if (st->compose_buf_len != 0) {
        ICV_CHECK(ICV_ENGINE_PATH, st->from_enc != st->to_enc);
        // On failure the output position is still handed back, since it covers the hex_buf text
        // that is no longer held.
        if (!engine::write_held_as_text<SlotCodec>(st, st->compose_buf, st->compose_buf_len, &out,
                                                   &outleft)) {
            *outbuf = reinterpret_cast<char *>(out);
            *outbytesleft = outleft;
            return flush_failed(st);
        }
        st->compose_buf_len = 0;
    }
    if (st->to_enc->output_reset != NULL) {
        int32_t written = st->to_enc->output_reset(st, out, outleft);
        // A return of 0 is ambiguous: with E2BIG set the bytes did not fit, otherwise there was
        // nothing to write.
        if (st->_errno == E2BIG || written < 0) {
            *outbuf = reinterpret_cast<char *>(out);
            *outbytesleft = outleft;
            return flush_failed(st);
        }
        out += written;
        outleft -= (size_t)written;
    }
    *outbuf = reinterpret_cast<char *>(out);
    *outbytesleft = outleft;
    // Comes last, as output_reset may need the target's private data as the conversion left it.
    reset_conversion(st);
    return 0;
}
