/* SPDX-License-Identifier: MIT */
/*
 * Plain runs: leading characters that need none of the character step's
 * rules (whole, well formed, mapped, and no stop code), which a pair's loop
 * converts many at a time.  Whether a conversion may use them, and where they
 * stop, is decided here and nowhere else.
 */
#ifndef GENERIC_ICONV_PLAIN_RUNS_H
#define GENERIC_ICONV_PLAIN_RUNS_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/generic_iconv.h"

/*
 * The behaviour bits under which a plain run converts exactly what the step
 * would.  The policies act only on characters that a run never takes
 * (illegal, unmapped, cut short), and restoration and the one-shot NUL rule
 * act on characters the run stops in front of (plain_run_stops).  A bit that
 * is not listed, such as one added later, sends the whole conversion through
 * the step until it is shown to belong here.
 */
inline constexpr uint32_t PLAIN_RUN_EXACT_FLAGS =
    FLAG_SKIP_NUL | FLAG_ILLEGAL_REPLACE | FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_HEX |
    FLAG_RESTORE_ILLEGAL_HEX | FLAG_NON_ID_DISCARD | FLAG_NON_ID_HEX | FLAG_RESTORE_NON_ID_HEX |
    FLAG_TRANSLITERATE;

/*
 * Whether plain runs are exact for the whole of a call: only allowed bits are
 * set, and none of what a run leaves out is bound (the wide-character forms,
 * a direct inc_to_inc, composition, the same descriptor on both sides).
 * These do not change during a call; a pair's loop runs only where this
 * holds and leaves those steps out.
 */
inline bool plain_runs_exact(const generic_iconv_state *st) {
    return (st->flags & ~PLAIN_RUN_EXACT_FLAGS) == 0 && !st->from_wchar && !st->to_wchar &&
           st->inc_to_inc == nullptr && st->compose_table == nullptr && st->from_enc != st->to_enc;
}

/*
 * What a plain run may do itself with illegal input (bytes that are not a
 * character, or a code without a value), so that a run of bad bytes does not
 * cost a step per byte.  Under each policy the step writes the same thing for
 * every illegal character (a character inside a run is never shown through
 * saved bytes or held escapes): nothing, the target's replacement, or one
 * escape of the illegal prefix per byte.  The run does that only where the
 * whole of it fits, and otherwise stops in front of the character and leaves
 * it to the step, which then reports what the step reports.
 */
enum class PlainRunIllegal { stop, discard, replace, hex };

/* The codes of the characters in front of which a plain run stops, because
 * a rule of the step may apply to them, and its illegal-input policy. */
struct PlainRunStops {
    uint32_t codes[3];
    size_t count;
    PlainRunIllegal illegal;
};

/* The step's order of precedence among the illegal-input bits. */
inline PlainRunIllegal plain_run_illegal(uint32_t flags) {
    if (flags & FLAG_ILLEGAL_DISCARD) return PlainRunIllegal::discard;
    if (flags & FLAG_ILLEGAL_REPLACE) return PlainRunIllegal::replace;
    if (flags & FLAG_ILLEGAL_HEX) return PlainRunIllegal::hex;
    return PlainRunIllegal::stop;
}

/* In front of the first character of each prefix being restored (any other
 * character fails an escape attempt at once and is then converted
 * ordinarily) and, in one-shot mode, in front of NUL. */
inline PlainRunStops plain_run_stops(const generic_iconv_state *st) {
    PlainRunStops stops = {{0, 0, 0}, 0, plain_run_illegal(st->flags)};
    if (st->flags & FLAG_RESTORE_NON_ID_HEX)
        stops.codes[stops.count++] = st->from_enc->non_id_prefix[0];
    if (st->flags & FLAG_RESTORE_ILLEGAL_HEX)
        stops.codes[stops.count++] = st->from_enc->illegal_prefix[0];
    if (st->via_iconvstr) stops.codes[stops.count++] = ICV_INC_NUL;
    return stops;
}

#endif
