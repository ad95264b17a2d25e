/* SPDX-License-Identifier: MIT */
/*
 * The engine's answer to a call without input: a flush (with an output
 * buffer) writes out what the engine holds and returns the target to its
 * initial state, then resets; a plain reset (no output buffer) only clears
 * the error and re-initialises the encodings' private data.
 */
#ifndef GENERIC_ICONV_GENERIC_ICONV_RESET_H
#define GENERIC_ICONV_GENERIC_ICONV_RESET_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft);

#endif
