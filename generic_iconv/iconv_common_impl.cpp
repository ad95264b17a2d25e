// SPDX-License-Identifier: MIT
/*
 * Entry points that every module exports unchanged: opening with attributes,
 * converting, closing, the control requests and the one-shot conversion.
 */
#include "generic_iconv/iconv_common_impl.h"

#include <errno.h>
#include <stdlib.h>

#include "generic_iconv/consistency_check.h"

#define ICV_ENTRY_LAYER_PATH "../generic_iconv/iconv_common_impl"

namespace {

/* Sets up a zero-filled state, which the caller allocated in one block with
 * malloc, and hands it back; on failure frees the block and gives -1. */
void *open_state(generic_iconv_state *st, const encoding_desc *from, const encoding_desc *to) {
    st->from_enc = from;
    st->to_enc = to;
    if (_generic_iconv_open(st) == 0) {
        /* Release whatever was built; the failing init_udata's errno stays. */
        int saved_errno = errno;
        _icv_close(st);
        errno = saved_errno;
        return ICV_HANDLE_FAILED;
    }
    return st;
}

/* The state comes first, so that the block is freed through it. */
struct conversion_into_itself {
    generic_iconv_state st;
    encoding_desc target;
};

}  // namespace

void *icv_open_conversion(const encoding_desc *from, const encoding_desc *to) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == NULL) {
        errno = ENOMEM;
        return ICV_HANDLE_FAILED;
    }
    return open_state(st, from, to);
}

void *icv_open_conversion_into_itself(const encoding_desc *enc) {
    auto *block = static_cast<conversion_into_itself *>(calloc(1, sizeof(conversion_into_itself)));
    if (block == NULL) {
        errno = ENOMEM;
        return ICV_HANDLE_FAILED;
    }
    block->target = *enc;
    return open_state(&block->st, enc, &block->target);
}

extern "C" {

/* Kept for the host framework; nothing in the module reads it. */
ICV_EXPORT extern const int32_t _lib_version;
const int32_t _lib_version = 1;

ICV_EXPORT void *_icv_open_attr(int32_t flags, void * /*reserved*/) {
    void *cd = _icv_open();
    if (cd == ICV_HANDLE_FAILED) return cd;
    /* Stored whole: which bits mean something is the engine's business. */
    static_cast<generic_iconv_state *>(cd)->flags = (uint32_t)flags;
    return cd;
}

ICV_EXPORT size_t _icv_iconv(void *cd, const char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return _generic_iconv(static_cast<generic_iconv_state *>(cd), inbuf, inbytesleft, outbuf,
                          outbytesleft);
}

ICV_EXPORT void _icv_close(void *cd) {
    if (cd == NULL) {
        errno = EBADF;
        return;
    }
    auto *st = static_cast<generic_iconv_state *>(cd);
    _generic_iconv_close(st);
    free(st);
}

ICV_EXPORT int32_t _icv_iconvctl(void *cd, int32_t request, void *arg) {
    ICV_CHECK(ICV_ENTRY_LAYER_PATH, cd != NULL && arg != NULL);
    auto *st = static_cast<generic_iconv_state *>(cd);
    auto *value = static_cast<int32_t *>(arg);
    /* Unsigned, so that negative codes fall into the unsupported range. */
    switch ((uint32_t)request) {
    case CTL_QUERY_FLAGS: *value = (int32_t)st->flags; return 0;
    case CTL_QUERY_DISCARD: *value = (st->flags & FLAG_DISCARD_PAIR) ? 1 : 0; return 0;
    case CTL_QUERY_TRANSLIT: *value = (st->flags & FLAG_TRANSLITERATE) ? 1 : 0; return 0;
    case CTL_CHANGE_FLAGS: st->flags = (uint32_t)*value; return 0;
    case CTL_CHANGE_DISCARD:
        st->flags = *value ? (st->flags | FLAG_DISCARD_PAIR) : (st->flags & ~FLAG_DISCARD_PAIR);
        return 0;
    case CTL_CHANGE_TRANSLIT:
        st->flags =
            *value ? (st->flags | FLAG_TRANSLITERATE) : (st->flags & ~(uint32_t)FLAG_TRANSLITERATE);
        return 0;
    case CTL_QUERY_CTL7_VALUE: *value = st->ctl7_value; return 0;
    default: errno = ENOTSUP; return -1;
    }
}

ICV_EXPORT size_t _icv_iconvstr(const char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                                int32_t flags) {
    void *cd = _icv_open_attr(flags & FLAG_ICONVSTR_MASK, NULL);
    if (cd == ICV_HANDLE_FAILED) return (size_t)-1;
    auto *st = static_cast<generic_iconv_state *>(cd);
    st->via_iconvstr = 1;

    const char *in = inarray;
    char *out = outarray;
    size_t result = _icv_iconv(cd, &in, inlen, &out, outlen);
    const int32_t conversion_errno = st->_errno;
    if (conversion_errno == 0) {
        if (_icv_iconv(cd, NULL, inlen, &out, outlen) == (size_t)-1) result = (size_t)-1;
    } else if (conversion_errno == EILSEQ || conversion_errno == EINVAL) {
        /* What the conversion still holds goes behind its output; the caller
         * sees the conversion's error, not the flush's. */
        (void)_icv_iconv(cd, NULL, inlen, &out, outlen);
        errno = conversion_errno;
    }
    /* Otherwise (E2BIG) pending output is discarded with the conversion. */
    int saved_errno = errno;
    _icv_close(cd);
    errno = saved_errno;
    return result;
}

}  // extern "C"
