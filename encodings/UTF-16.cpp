// SPDX-License-Identifier: MIT
/*
 * The UTF-16, UTF-16BE and UTF-16LE descriptors.  The readers and writers are
 * inline in UTF-16.h.  Only UTF-16 keeps private data: how far it has got
 * with the byte-order mark (byte_order_mark.h).
 */
#include "encodings/UTF-16.h"

extern "C" constinit const encoding_desc utf16_desc =
    unicode_form_desc(read_utf16_char, output_utf16_char, init_byte_order_udata,
                      save_byte_order_udata, restore_byte_order_udata);
extern "C" constinit const encoding_desc utf16be_desc =
    unicode_form_desc(read_utf16be_char, output_utf16be_char);
extern "C" constinit const encoding_desc utf16le_desc =
    unicode_form_desc(read_utf16le_char, output_utf16le_char);
