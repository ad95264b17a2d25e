/*
 * Character loops specialised for particular pairs of encodings: the one loop
 * template instantiated with the pair's functions inlined.
 */
#ifndef GENERIC_ICONV_PAIR_LOOPS_H
#define GENERIC_ICONV_PAIR_LOOPS_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

/*
 * Runs the conversion with a specialised loop when the state's descriptors
 * are exactly the functions of a specialised pair and nothing the
 * specialisation leaves out (composition, wide-character forms, inc_to_inc,
 * same source and target) is in use.  Returns false, touching nothing, when
 * no specialised loop applies.
 */
bool convert_with_specialised_loop(generic_iconv_state *st, const unsigned char **inbuf,
                                   size_t *inbytesleft, unsigned char **outbuf,
                                   size_t *outbytesleft, size_t *result);

#endif
