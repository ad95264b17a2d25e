// SPDX-License-Identifier: MIT
/*
 * The private data of the forms without suffix: how far a conversion has got
 * with the byte-order mark.
 */
#include "encodings/byte_order_mark.h"

#include <stdlib.h>

int32_t init_byte_order_udata(void **udata) {
    if (*udata == NULL) {
        void *block = malloc(sizeof(byte_order_udata));
        if (block == NULL) {
            errno = ENOMEM;
            return -1;
        }
        *udata = block;
    }
    *byte_order_of(*udata) = byte_order_udata{BYTE_ORDER_UNDECIDED, BYTE_ORDER_UNDECIDED};
    return 1;
}

void save_byte_order_udata(void *udata) {
    byte_order_udata *bo = byte_order_of(udata);
    bo->saved = bo->order;
}

void restore_byte_order_udata(void *udata) {
    byte_order_udata *bo = byte_order_of(udata);
    if (bo->order != BYTE_ORDER_BIG_ASSUMED) bo->order = bo->saved;
}
