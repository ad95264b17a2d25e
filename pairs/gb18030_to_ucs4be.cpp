/*
 * GB18030 -> UCS-4BE, the pair of this module: the engine's loop with the
 * encoding functions called directly so that they are inlined, and plain runs
 * made of the GB18030 kernels.
 */
#include "pairs/gb18030_to_ucs4be.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_blocks_x86.h"
#include "kernels/unicode_writers_x86.h"
#include "pairs/gb18030_fixed_width_run.h"
#include "pairs/ucs4be_target.h"

namespace {

/* The character step's codec, with plain runs made of the kernels of one
 * level (gb18030_fixed_width_run.h). */
template <Gb18030Level Level>
struct Gb18030ToUcs4beCodec
    : DirectCodec<read_gb18030_char, output_ucs4_char, gb18030_inc_to_ucs4, dummy_ucs4_to_inc,
                  ascii_hex_to_int> {
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in,
                                    size_t left, unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        return Gb18030FixedWidthRun<Ucs4beTarget, Level>::convert(st, in, left, out, outleft,
                                                                  stops);
    }
};

template <Gb18030Level Level>
size_t convert_at_level(generic_iconv_state *st, const unsigned char **inbuf,
                        size_t *inbytesleft, unsigned char **outbuf, size_t *outbytesleft) {
    return engine::convert_input<Gb18030ToUcs4beCodec<Level>>(st, inbuf, inbytesleft, outbuf,
                                                              outbytesleft);
}

/* The kernels of the best level the CPU has, looked up at every call: the
 * CPU's features are read once by the C runtime's start-up, so the check
 * costs a load and a test, and the module keeps no state of its own. */
size_t convert_gb18030_to_ucs4be(generic_iconv_state *st, const unsigned char **inbuf,
                                 size_t *inbytesleft, unsigned char **outbuf,
                                 size_t *outbytesleft) {
    switch (gb18030_best_level()) {
    case Gb18030Level::avx512:
        return convert_at_level<Gb18030Level::avx512>(st, inbuf, inbytesleft, outbuf,
                                                      outbytesleft);
    case Gb18030Level::avx2:
        return convert_at_level<Gb18030Level::avx2>(st, inbuf, inbytesleft, outbuf,
                                                    outbytesleft);
    default:
        return convert_at_level<Gb18030Level::sse2>(st, inbuf, inbytesleft, outbuf,
                                                    outbytesleft);
    }
}

} // namespace

const pair_loop gb18030_to_ucs4be_loop = {&gb18030_desc, &ucs4be_desc, convert_gb18030_to_ucs4be};

const pair_loop gb18030_to_ucs4be_loop_at_level[GB18030_LEVEL_COUNT] = {
    {&gb18030_desc, &ucs4be_desc, convert_at_level<Gb18030Level::scalar>},
    {&gb18030_desc, &ucs4be_desc, convert_at_level<Gb18030Level::sse2>},
    {&gb18030_desc, &ucs4be_desc, convert_at_level<Gb18030Level::avx2>},
    {&gb18030_desc, &ucs4be_desc, convert_at_level<Gb18030Level::avx512>},
};
