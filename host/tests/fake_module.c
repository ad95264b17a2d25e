/* SPDX-License-Identifier: MIT */
/*
 * Stand-in conversion modules for the host layer's tests.  One source, built
 * several times: FAKE_CONTROL adds _icv_iconvctl, FAKE_OPEN_FAILS makes every
 * open fail with ENOMEM, FAKE_NO_ENTRY_POINTS leaves out all entry points.
 * The conversion copies bytes unchanged.  Counters of opens and closes let
 * the tests check that every handle is closed exactly once; they count
 * atomically, since opens may come from many threads at once.
 */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "icv/icv_module.h"

#define EXPORT __attribute__((visibility("default")))

EXPORT int fake_open_count = 0;
EXPORT int fake_close_count = 0;

#ifndef FAKE_NO_ENTRY_POINTS

struct fake_state {
    int32_t flags;
};

EXPORT void *_icv_open(void) {
#ifdef FAKE_OPEN_FAILS
    errno = ENOMEM;
    return ICV_HANDLE_FAILED;
#else
    struct fake_state *st = calloc(1, sizeof *st);
    if (st == NULL) {
        errno = ENOMEM;
        return ICV_HANDLE_FAILED;
    }
    __atomic_fetch_add(&fake_open_count, 1, __ATOMIC_RELAXED);
    return st;
#endif
}

EXPORT size_t _icv_iconv(void *cd, const char **inbuf, size_t *inleft, char **outbuf,
                         size_t *outleft) {
    (void)cd;
    if (inbuf == NULL || *inbuf == NULL) return 0;
    size_t n = *inleft < *outleft ? *inleft : *outleft;
    memcpy(*outbuf, *inbuf, n);
    *inbuf += n;
    *outbuf += n;
    *inleft -= n;
    *outleft -= n;
    if (*inleft > 0) {
        errno = E2BIG;
        return (size_t)-1;
    }
    return 0;
}

EXPORT void _icv_close(void *cd) {
    __atomic_fetch_add(&fake_close_count, 1, __ATOMIC_RELAXED);
    free(cd);
}

#ifdef FAKE_CONTROL
EXPORT int32_t _icv_iconvctl(void *cd, int32_t request, void *arg) {
    struct fake_state *st = cd;
    switch (request) {
    case CTL_QUERY_FLAGS: *(int32_t *)arg = st->flags; return 0;
    case CTL_CHANGE_FLAGS: st->flags = *(int32_t *)arg; return 0;
    default: errno = ENOTSUP; return -1;
    }
}
#endif

#else
EXPORT int fake_nothing_here(void) { return 0; }
#endif
