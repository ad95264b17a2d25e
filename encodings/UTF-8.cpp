// SPDX-License-Identifier: MIT
/*
 * The UTF-8 descriptor.  The reader and writer are inline in UTF-8.h; UTF-8
 * keeps no private data.
 */
#include "encodings/UTF-8.h"

extern "C" constinit const encoding_desc utf8_desc =
    unicode_form_desc(read_utf8_char, output_utf8_char);
