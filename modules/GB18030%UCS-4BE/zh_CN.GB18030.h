/* SPDX-License-Identifier: MIT */
/*
 * The GB18030 locale's dense wide characters: a gapless numbering of the byte
 * forms.  0-127 one byte, 256-24195 two bytes, 24196-1611795 four bytes.
 */
#ifndef MODULES_ZH_CN_GB18030_H
#define MODULES_ZH_CN_GB18030_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One GB18030 byte sequence (at most n bytes examined) -> one wide character.
 * Returns 1, 2 or 4; 0 for a null byte or a null s; -1 with errno EILSEQ for
 * illegal bytes, -1 with errno unchanged for an incomplete character.  The
 * locale argument is not read. */
int __mbtowc_dense_gb18030(void *locale, int32_t *pwc, const char *s, size_t n);

/* One wide character -> its bytes in s (room for 4).  Returns 1, 2 or 4; 0 for
 * a null s; -1 (errno unchanged) when wc has no byte form. */
int __wctomb_dense_gb18030(void *locale, char *s, int32_t wc);

#ifdef __cplusplus
}
#endif

/* The module's own adapters: the pair above with a null locale. */
int gb18030_to_wc(int32_t *pwc, const unsigned char *s, size_t n);
int wc_to_gb18030(unsigned char *s, int32_t wc);

#endif
