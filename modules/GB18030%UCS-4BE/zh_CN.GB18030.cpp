// SPDX-License-Identifier: MIT
/*
 * The GB18030 locale's pair: one byte sequence <-> one dense wide character.
 *
 *   0 - 127            one byte, the byte itself
 *   256 - 24195        two bytes L T: 190 per lead byte, trail 0x7F skipped
 *   24196 - 1611795    four bytes B1 B2 B3 B4 in byte order
 *
 * The numbering is a pure renumbering of the byte forms and needs no mapping
 * table.  Plain C: the module needs nothing but the C library.
 */
#include "modules/GB18030%UCS-4BE/zh_CN.GB18030.h"

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/generic_iconv.h"

#define DENSE_TWO_BYTE_FIRST 256
#define DENSE_TWO_BYTE_LAST 24195
#define DENSE_FOUR_BYTE_FIRST 24196
#define DENSE_FOUR_BYTE_LAST 1611795

static inline int is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
static inline int is_digit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
static inline int is_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

/*
 * An incomplete character (n too small for the form the first two bytes
 * announce, or n 0) returns -1 with errno untouched, so that the caller can
 * tell it from an illegal one (EILSEQ).  Never examines more than n bytes,
 * nor more than 4.
 */
extern "C" ICV_EXPORT int __mbtowc_dense_gb18030(void *locale, int32_t *pwc, const char *s,
                                                 size_t n) {
    (void)locale;
    if (s == NULL) return 0; /* no shift state */
    if (n == 0) return -1;

    const unsigned char *b = (const unsigned char *)s;
    int32_t wc;
    int len;
    if (b[0] < 0x80) {
        wc = b[0];
        len = b[0] == 0 ? 0 : 1;
    } else if (!is_lead(b[0])) {
        errno = EILSEQ;
        return -1;
    } else if (n < 2) {
        return -1;
    } else if (is_trail(b[1])) {
        wc = b[1] + b[0] * 190 - (b[1] <= 0x7E ? 24318 : 24319);
        len = 2;
    } else if (is_digit(b[1])) {
        if (n < 4) return -1;
        if (!is_lead(b[2]) || !is_digit(b[3])) {
            errno = EILSEQ;
            return -1;
        }
        wc = b[3] + b[1] * 1260 + b[2] * 10 + b[0] * 12600 - 1663022;
        len = 4;
    } else {
        errno = EILSEQ;
        return -1;
    }
    if (pwc != NULL) *pwc = wc;
    return len;
}

/* No failure touches errno; nothing is written when -1 is returned. */
extern "C" ICV_EXPORT int __wctomb_dense_gb18030(void *locale, char *s, int32_t wc) {
    (void)locale;
    if (s == NULL) return 0;
    unsigned char *b = (unsigned char *)s;
    if (wc < 0) return -1;
    if (wc < 0x80) {
        b[0] = (unsigned char)wc;
        return 1;
    }
    if (wc < DENSE_TWO_BYTE_FIRST) return -1;
    if (wc <= DENSE_TWO_BYTE_LAST) {
        int32_t a = wc - DENSE_TWO_BYTE_FIRST;
        int32_t trail = 0x40 + a % 190;
        if (trail >= 0x7F) ++trail;
        b[0] = (unsigned char)(0x81 + a / 190);
        b[1] = (unsigned char)trail;
        return 2;
    }
    if (wc <= DENSE_FOUR_BYTE_LAST) {
        int32_t k = wc - DENSE_FOUR_BYTE_FIRST;
        b[0] = (unsigned char)(0x81 + k / 12600);
        b[1] = (unsigned char)(0x30 + (k / 1260) % 10);
        b[2] = (unsigned char)(0x81 + (k / 10) % 126);
        b[3] = (unsigned char)(0x30 + k % 10);
        return 4;
    }
    return -1;
}

/* The module's own callers pass no locale. */
int gb18030_to_wc(int32_t *pwc, const unsigned char *s, size_t n) {
    return __mbtowc_dense_gb18030(NULL, pwc, (const char *)s, n);
}

int wc_to_gb18030(unsigned char *s, int32_t wc) {
    return __wctomb_dense_gb18030(NULL, (char *)s, wc);
}
