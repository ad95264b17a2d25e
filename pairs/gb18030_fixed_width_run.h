/* SPDX-License-Identifier: MIT */
/*
 * The plain run of a loop from GB18030 to a form that writes every character
 * of the GB18030 mapping in the same number of bytes: UCS-4BE, UTF-32 and,
 * since the mapping holds values of the BMP only (no surrogates, none
 * above U+FFFF) and the replacement and the escapes are of the BMP too,
 * UTF-16.  Made of the block kernels of a level (gb18030_kernels.h), where
 * it has blocks, and a character loop behind them, through a fixed-width
 * writer.
 *
 * The target says what is particular to it (a Gb18030FixedWidthTarget):
 *   using Writer: the fixed-width writer of its byte order;
 *   may_write(st): false where its writer would add something of its own in
 *     front of the next character (a byte-order mark that is due), which
 *     the loop's step then writes;
 *   wrote(st): what its writer does to the target's private data whenever it
 *     writes a character;
 *   ucs4_to_inc: its mapping, which the step applies to its replacement.
 */
#ifndef PAIRS_GB18030_FIXED_WIDTH_RUN_H
#define PAIRS_GB18030_FIXED_WIDTH_RUN_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <concepts>

#include "encodings/GB18030.h"
#include "encodings/encoding_common.h"
#include "encodings/gb18030_dense_tab.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "generic_iconv/plain_runs.h"
#include "kernels/gb18030_kernels.h"
#include "pairs/gb18030_sources.h"

template <class T>
concept Gb18030FixedWidthTarget = requires(generic_iconv_state *st, uint32_t *inc,
                                           const uint32_t *ucs4) {
    T::Writer::width;
    { T::may_write(st) } -> std::same_as<bool>;
    T::wrote(st);
    { T::ucs4_to_inc(inc, ucs4, sizeof(uint32_t)) } -> std::same_as<int32_t>;
};

template <Gb18030FixedWidthTarget Target, kernel_level Level, class Source = Gb18030Source2000>
struct Gb18030FixedWidthRun {
    /*
     * Leading characters that are whole, well formed and mapped need none of
     * the loop's rules: each is read, mapped and written in W::width bytes,
     * with the encodings' own framing and lookup.  Illegal characters are
     * handled here too where the policy allows (plain_runs.h).  The run stops
     * in front of anything else (cut short, illegal under no policy), in
     * front of the stop codes, and when the room runs out, and the loop's
     * step takes over there.
     */
    static size_t convert(generic_iconv_state *st, const unsigned char *in, size_t left,
                          unsigned char *out, size_t *outleft, const PlainRunStops &stops) {
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop)) return 0;
        /* Bytes shown for the first character come from the state then. */
        const PlainRunIllegal illegal =
            st->saved_bytes_len == 0 ? stops.illegal : PlainRunIllegal::stop;
        if (!Target::may_write(st))
            return illegal == PlainRunIllegal::discard ? discard_in_front(in, left) : 0;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        size_t chars = *outleft / W::width;
        /* Behind an illegal character the next is tried alone first: bad
         * input comes in runs, and a block would stop at once. */
        bool after_illegal = false;
        while (p != end && chars != 0) {
            if constexpr (K::blocks) {
                if (!after_illegal && (size_t)(end - p) >= GB18030_TAIL_BLOCK_MIN &&
                    chars >= GB18030_BLOCK_BYTES && !K::four_byte_form_near(p, (size_t)(end - p))) {
                    size_t n = 0;
                    const size_t bytes =
                        (size_t)(end - p) >= GB18030_BLOCK_READ
                            ? K::template convert_blocks<W, typename Source::Tables>(
                                  p, (size_t)(end - p), o, chars, stop, &n)
                            : tail_block(p, (size_t)(end - p), o, chars, stop, &n);
                    p += bytes;
                    o += W::width * n;
                    chars -= n;
                    if (p == end || chars == 0) break;
                }
            }
            if (*p < MSB) {
                /* Without blocks, which take the runs of one-byte characters
                 * at the levels that have them, a run goes through the
                 * level's ASCII run; a lone one-byte character, as
                 * punctuation between Chinese characters, is not worth it. */
                size_t n = 1;
                bool run = false;
                if constexpr (!K::blocks) run = end - p >= 2 && p[1] < MSB;
                if (run) {
                    const size_t most = (size_t)(end - p) < chars ? (size_t)(end - p) : chars;
                    n = ascii_run(p, most, o, stop);
                    if (n == 0) break;
                } else {
                    if (gb18030_is_stop(*p, stop)) break;
                    W::store(o, *p);
                }
                after_illegal = false;
                p += n;
                o += W::width * n;
                chars -= n;
                continue;
            }
            /* Any other character: framed by the reader's rule, and looked
             * up as the edition's inc_to_ucs4 does. */
            int32_t error = 0;
            const int32_t len = gb18030_frame(p, (size_t)(end - p), &error);
            if (error == EINVAL) break;
            uint32_t ucs4 = 0;
            const bool found = error == 0 && Source::lookup(p, len, &ucs4);
            /* A character beyond the BMP (the 2022 edition maps them) needs
             * the step where the writer's unit is of two bytes. */
            if (found && W::width < 4 && ucs4 > 0xFFFF) break;
            after_illegal = !found;
            if (found) {
                W::store(o, ucs4);
                p += len;
                o += W::width;
                chars -= 1;
                continue;
            }
            /* Illegal: under a policy the run handles, the character and,
             * for a stray byte, the stray bytes behind it, as far as the
             * room takes what the policy writes for them. */
            const size_t per = illegal_chars(st, illegal, (size_t)len);
            if (per == ILLEGAL_LEFT_TO_STEP) break;
            size_t n = len == 1 ? K::stray_byte_run(p, (size_t)(end - p)) : 1;
            if (per != 0 && n > chars / per) n = chars / per;
            if (n == 0) break;
            if (illegal == PlainRunIllegal::replace)
                write_replacements(st, n, o);
            else if (per != 0)
                for (size_t k = 0; k < n; ++k)
                    write_escapes(p + k * (size_t)len, (size_t)len, o + W::width * per * k);
            p += n * (size_t)len;
            o += W::width * per * n;
            chars -= per * n;
        }
        if (o != out) {
            Target::wrote(st);
            *outleft -= (size_t)(o - out);
        }
        return (size_t)(p - in);
    }

private:
    using W = typename Target::Writer;

    using K = Gb18030Kernels<Level>;

    /* Where the writer would first add something of its own (a mark), the
     * illegal characters in front of the first character under discard:
     * they write nothing, so the mark is not due yet, and a long run of
     * them is not left to the step one byte at a time. */
    static size_t discard_in_front(const unsigned char *in, size_t left) {
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        while (p != end && *p >= MSB) {
            int32_t error = 0;
            const int32_t len = gb18030_frame(p, (size_t)(end - p), &error);
            uint32_t ucs4 = 0;
            if (error == EINVAL || (error == 0 && Source::lookup(p, len, &ucs4))) break;
            const size_t n = len == 1 ? K::stray_byte_run(p, (size_t)(end - p)) : 1;
            p += n * (size_t)len;
        }
        return (size_t)(p - in);
    }

    /* The level's ASCII run, kept out of the loop above: inlined there, the
     * registers it needs push the loop's own to the stack. */
    __attribute__((noinline)) static size_t ascii_run(const unsigned char *in, size_t max,
                                                      unsigned char *out,
                                                      const unsigned char stop[3]) {
        return K::template ascii_run<W>(in, max, out, stop);
    }

    /* The input's last bytes, fewer than a block reads, as one block too:
     * copied in front of 0xFF bytes, which end the block (never a first or
     * second byte) where the input ends.  Callers that convert in small
     * calls meet such a tail in every call. */
    static constexpr size_t GB18030_TAIL_BLOCK_MIN = 16;
    static size_t tail_block(const unsigned char *p, size_t left, unsigned char *o, size_t chars,
                             const unsigned char stop[3], size_t *n) {
        unsigned char block[2 * GB18030_BLOCK_BYTES];
        memset(block, 0xFF, sizeof block);
        memcpy(block, p, left);
        return K::template convert_blocks<W, typename Source::Tables>(block, GB18030_BLOCK_READ, o,
                                                                      chars, stop, n);
    }

    static constexpr size_t ILLEGAL_LEFT_TO_STEP = ~(size_t)0;

    /* The characters the illegal-input policy writes for an illegal
     * character of len bytes, or ILLEGAL_LEFT_TO_STEP. */
    static size_t illegal_chars(const generic_iconv_state *st, PlainRunIllegal illegal,
                                size_t len) {
        switch (illegal) {
        case PlainRunIllegal::discard: return 0;
        case PlainRunIllegal::replace: return st->to_enc->non_id_char_len / 4;
        case PlainRunIllegal::hex: return 6 * len;
        case PlainRunIllegal::stop: break;
        }
        return ILLEGAL_LEFT_TO_STEP;
    }

    /* The target's replacement, n times over. */
    static void write_replacements(const generic_iconv_state *st, size_t n, unsigned char *o) {
        const encoding_desc *to = st->to_enc;
        const size_t count = to->non_id_char_len / 4;
        if (count == 1) {
            uint32_t code = to->non_id_char[0];
            (void)Target::ucs4_to_inc(&code, &to->non_id_char[0], 4);
            for (size_t k = 0; k < n; ++k) W::store(o + W::width * k, code);
            return;
        }
        for (size_t k = 0; k < n; ++k)
            for (size_t i = 0; i < count; ++i) {
                uint32_t code = to->non_id_char[i];
                (void)Target::ucs4_to_inc(&code, &to->non_id_char[i], 4);
                W::store(o + W::width * (count * k + i), code);
            }
    }

    /* One escape of the illegal prefix for each of the len bytes at p. */
    static void write_escapes(const unsigned char *p, size_t len, unsigned char *o) {
        static const char digits[] = "0123456789ABCDEF";
        for (size_t b = 0; b < len; ++b) {
            unsigned char *e = o + W::width * 6 * b;
            for (int i = 0; i < 4; ++i) W::store(e + W::width * i, engine::ILLEGAL_HEX_PREFIX[i]);
            W::store(e + W::width * 4, (unsigned char)digits[p[b] / 16]);
            W::store(e + W::width * 5, (unsigned char)digits[p[b] % 16]);
        }
    }
};

#endif
