// SPDX-License-Identifier: MIT
/*
 * The UTF-32, UTF-32BE and UTF-32LE descriptors.  The readers and writers are
 * inline in UTF-32.h.  Only UTF-32 keeps private data: how far it has got
 * with the byte-order mark (byte_order_mark.h).
 */
#include "encodings/UTF-32.h"

extern "C" constinit const encoding_desc utf32_desc =
    unicode_form_desc(read_utf32_char, output_utf32_char, init_byte_order_udata,
                      save_byte_order_udata, restore_byte_order_udata);
extern "C" constinit const encoding_desc utf32be_desc =
    unicode_form_desc(read_utf32be_char, output_utf32be_char);
extern "C" constinit const encoding_desc utf32le_desc =
    unicode_form_desc(read_utf32le_char, output_utf32le_char);
