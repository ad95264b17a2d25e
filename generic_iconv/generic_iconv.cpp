// SPDX-License-Identifier: MIT
/*
 * The engine's entry points: set-up and tear-down of a conversion, and
 * _generic_iconv, which converts or, without input, flushes or resets.
 */
#include "generic_iconv/generic_iconv.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "generic_iconv/consistency_check.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/generic_iconv_reset.h"
#include "generic_iconv/pair_loop.h"

namespace {

/* A call of _generic_iconv, with the pair loop at *level where level is not
 * null. */
size_t generic_iconv_call(generic_iconv_state *st, const kernel_level *level, const char **inbuf,
                          size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (st == NULL) {
        errno = EBADF;
        return (size_t)-1;
    }
    if (inbuf == NULL || *inbuf == NULL) return generic_iconv_reset(st, outbuf, outbytesleft);

    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;

    auto **in = reinterpret_cast<const unsigned char **>(inbuf);
    auto **out = reinterpret_cast<unsigned char **>(outbuf);
    if (const pair_loop *loop = generic_iconv_pair_loop_for(st)) {
        if (level == nullptr) return loop->convert(st, in, inbytesleft, out, outbytesleft);
        kernel_level at = *level;
        while (at != KERNEL_SCALAR && loop->at_level[at] == nullptr) at = kernel_level_below(at);
        return loop->at_level[at](st, in, inbytesleft, out, outbytesleft);
    }
    return engine::convert_input<SlotCodec>(st, in, inbytesleft, out, outbytesleft);
}

}  // namespace

extern "C" {

ICV_EXPORT int32_t _generic_iconv_open(generic_iconv_state *st) {
    ICV_CHECK(ICV_ENGINE_PATH,
              st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
    ICV_CHECK(ICV_ENGINE_PATH, !st->from_wchar || !st->to_wchar);
    ICV_CHECK(ICV_ENGINE_PATH, st->from_wchar ? (NULL != st->from_enc->read_wchar) : 1);
    ICV_CHECK(ICV_ENGINE_PATH, st->to_wchar ? (NULL != st->to_enc->output_wchar) : 1);

    int32_t result = 1;
    if (st->from_enc->init_udata != NULL)
        result = st->from_enc->init_udata(&st->from_enc_udata) > 0 ? 1 : 0;
    if (st->to_enc->init_udata != NULL && result != 0)
        result = st->to_enc->init_udata(&st->to_enc_udata) > 0 ? 1 : 0;

    /* The transliteration library is optional: without it, or without its
     * function, conversions simply never transliterate.  Its path is
     * absolute, so dlopen can open nothing when no file is there: a failed
     * access() gives the same null handle at a fraction of the cost of a
     * failed dlopen, and a library that appears later is still found by the
     * next open.  Neither keeps errno on failure, so the caller's errno (an
     * ENOMEM above) is put back. */
    int saved_errno = errno;
    st->translit_lib = access(GENERIC_TRANSLIT_LIB_PATH, F_OK) == 0
                           ? dlopen(GENERIC_TRANSLIT_LIB_PATH, RTLD_LAZY)
                           : NULL;
    if (st->translit_lib != NULL)
        st->transliterate_fn = reinterpret_cast<transliterate_func>(
            dlsym(st->translit_lib, GENERIC_TRANSLIT_FUNC_NAME));
    errno = saved_errno;
    return result;
}

ICV_EXPORT void _generic_iconv_close(generic_iconv_state *st) {
    if (st->from_enc_udata != NULL) {
        free(st->from_enc_udata);
        st->from_enc_udata = NULL;
    }
    if (st->to_enc_udata != NULL) {
        free(st->to_enc_udata);
        st->to_enc_udata = NULL;
    }
    if (st->translit_lib != NULL) dlclose(st->translit_lib);
}

size_t _generic_iconv(generic_iconv_state *st, const char **inbuf, size_t *inbytesleft,
                      char **outbuf, size_t *outbytesleft) {
    return generic_iconv_call(st, nullptr, inbuf, inbytesleft, outbuf, outbytesleft);
}

size_t generic_iconv_at_level(generic_iconv_state *st, kernel_level level, const char **inbuf,
                              size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    return generic_iconv_call(st, &level, inbuf, inbytesleft, outbuf, outbytesleft);
}

}  // extern "C"
