/* SPDX-License-Identifier: MIT */
/* The public headers as a strict C99 compiler sees them. */
#include <icv/icv.h>
#include <icv/icv_module.h>

int icv_headers_c99(void) { return FLAG_ILLEGAL_REPLACE + CTL_QUERY_FLAGS; }
