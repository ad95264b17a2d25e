/* SPDX-License-Identifier: MIT */
/*
 * The module entry layer shared by every module; a module's binding only
 * names its two descriptors.
 */
#ifndef GENERIC_ICONV_ICONV_COMMON_IMPL_H
#define GENERIC_ICONV_ICONV_COMMON_IMPL_H

#include "generic_iconv/generic_iconv.h"

/* The body of a binding's _icv_open: a zero-filled state bound to the two
 * descriptors and set up, or the handle -1 with errno set. */
void *icv_open_conversion(const encoding_desc *from, const encoding_desc *to);

/* The same for a conversion of one code set into itself.  The engine would
 * copy the codes of one descriptor to itself unmapped, so that a code
 * without a value passed as a character; here the target is a copy of the
 * descriptor, kept in the block of the state, and every character is mapped
 * through UCS-4 as in a conversion between two code sets. */
void *icv_open_conversion_into_itself(const encoding_desc *enc);

#endif
