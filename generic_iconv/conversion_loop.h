/* SPDX-License-Identifier: MIT */
/*
 * The character loop of _generic_iconv and the steps it is made of, in the
 * order they happen to a character: escape restoration, reading (and
 * composing), mapping, the illegal-input and non-identical policies, and the
 * all-or-nothing write.
 *
 * Everything is a template over a codec (engine_codec.h) so that the same
 * rules serve every pair of descriptors through their slots and, inlined, a
 * module's own pair (pair_loop.h).
 */
#ifndef GENERIC_ICONV_CONVERSION_LOOP_H
#define GENERIC_ICONV_CONVERSION_LOOP_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "generic_iconv/consistency_check.h"
#include "generic_iconv/engine_codec.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/plain_runs.h"

#define ICV_ENGINE_PATH "../generic_iconv/generic_iconv"

namespace engine {

/* One character's target codes are staged here before anything is written.
 * The largest thing staged is a run of escapes, 6 codes per byte shown. */
constexpr size_t STAGE_CODES = 128;
constexpr size_t MAX_HEX_BYTES = STAGE_CODES / 6;
/* Room for the UCS-4 text of one character and for a transliteration. */
constexpr size_t UCS4_CHAR_VALUES = 8;

/* The engine's own escape prefixes, from which escapes are always written. */
inline constexpr uint32_t ILLEGAL_HEX_PREFIX[4] = {0x49, 0x4C, 0x2D, 0x2D}; /* "IL--" */
inline constexpr uint32_t NON_ID_HEX_PREFIX[4] = {0x4E, 0x49, 0x2D, 0x2D};  /* "NI--" */

inline bool restore_mode(const generic_iconv_state *st) {
    return (st->flags & (FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX)) != 0;
}

/* Whether composed codes are expanded on output (write_codes). */
template <class C>
inline bool expanding(const generic_iconv_state *st) {
    return C::general && st->compose_table != nullptr && st->compose_mode == 1;
}

/* A staged list of target codes. */
struct Stage {
    uint32_t codes[STAGE_CODES];
    size_t len;
};

/* ---- composition ------------------------------------------------------- */

/* The first entry in table order that is at least buf_len long and starts
 * with the buf_len buffered codes, or null. */
inline const compose_entry *compose_match(const uint32_t *inc, size_t buf_len,
                                          const compose_entry *table, size_t comp_len) {
    ICV_CHECK(ICV_ENGINE_PATH, buf_len && comp_len && inc);
    for (size_t i = 0; i < comp_len; ++i) {
        if (table[i].len >= buf_len && memcmp(table[i].codes, inc, 4 * buf_len) == 0)
            return &table[i];
    }
    return nullptr;
}

/* ---- the write stage --------------------------------------------------- */

/*
 * Writes the staged codes as one all-or-nothing group.  While an expansion
 * table is active, composed codes (0xFFFF0000 and up) are written as the codes
 * of their first table entry; one without an entry writes nothing.  On the
 * first failed write everything of the group is taken back and false is
 * returned with the writer's error in _errno.
 */
template <class C>
bool write_codes(generic_iconv_state *st, const uint32_t *codes, size_t ncodes, unsigned char **out,
                 size_t *outleft) {
    C::target_save(st);
    unsigned char *const start = *out;
    const size_t start_left = *outleft;
    const bool expanding = engine::expanding<C>(st);
    for (size_t i = 0; i < ncodes; ++i) {
        const uint32_t *run = &codes[i];
        size_t run_len = 1;
        if (expanding && codes[i] >= ICV_INC_COMPOSED_MIN) {
            run_len = 0;
            for (size_t e = 0; e < st->compose_table_len; ++e) {
                if (st->compose_table[e].code == codes[i]) {
                    run = st->compose_table[e].codes;
                    run_len = st->compose_table[e].len < 4 ? st->compose_table[e].len : 4;
                    break;
                }
            }
        }
        for (size_t j = 0; j < run_len; ++j) {
            int32_t r = C::output(st, run[j], *out, *outleft);
            if (r <= 0) {
                *out = start;
                *outleft = start_left;
                C::target_restore(st);
                if (st->_errno == 0) st->_errno = E2BIG;
                return false;
            }
            *out += r;
            *outleft -= (size_t)r;
        }
    }
    return true;
}

/* ---- converting held characters as text ------------------------------- */

/* Appends the target codes of each source code, converted as an ordinary
 * character would be; the codes held back by escapes and compositions always
 * convert. */
template <class C>
void incs_to_incs(generic_iconv_state *st, const uint32_t *incs, size_t count, Stage *stage) {
    for (size_t i = 0; i < count; ++i) {
        if (st->from_enc == st->to_enc) {
            stage->codes[stage->len++] = incs[i];
            continue;
        }
        int32_t ret_len;
        if (C::general && st->inc_to_inc != nullptr) {
            ret_len = st->inc_to_inc(&stage->codes[stage->len], incs[i]);
            ICV_CHECK(ICV_ENGINE_PATH, ret_len > 0);
            stage->len += 1;
            continue;
        }
        uint32_t ucs4[UCS4_CHAR_VALUES];
        size_t ucs4_len = 0;
        ret_len = C::inc_to_ucs4(st, ucs4, &ucs4_len, incs[i]);
        ICV_CHECK(ICV_ENGINE_PATH, ret_len > 0);
        ret_len = C::ucs4_to_inc(st, &stage->codes[stage->len], ucs4, ucs4_len);
        ICV_CHECK(ICV_ENGINE_PATH, ret_len > 0);
        stage->len += (size_t)ret_len / 4;
    }
}

/* Writes held codes as text, all or nothing. */
template <class C>
bool write_held_as_text(generic_iconv_state *st, const uint32_t *incs, size_t count,
                        unsigned char **out, size_t *outleft) {
    Stage stage;
    stage.len = 0;
    incs_to_incs<C>(st, incs, count, &stage);
    return write_codes<C>(st, stage.codes, stage.len, out, outleft);
}

/* ---- escapes ------------------------------------------------------------ */

/* One UCS-4 value as exactly one target code. */
template <class C>
uint32_t escape_char_code(generic_iconv_state *st, uint32_t ucs4) {
    uint32_t code = ucs4;
    size_t len = (size_t)C::ucs4_to_inc(st, &code, &ucs4, 4);
    ICV_CHECK(ICV_ENGINE_PATH, len == sizeof(unsigned));
    return code;
}

/* Stages one escape (prefix and two upper-case hexadecimal digits) per byte;
 * returns the bytes of target codes produced, 24 per byte shown. */
template <class C>
size_t replace_with_hex_string(generic_iconv_state *st, const uint32_t *prefix,
                               const unsigned char *shown, size_t count, Stage *stage) {
    static const char digits[] = "0123456789ABCDEF";
    if (count > MAX_HEX_BYTES) count = MAX_HEX_BYTES;
    if (count == 0) return 0;
    uint32_t prefix_codes[4];
    for (int i = 0; i < 4; ++i) prefix_codes[i] = escape_char_code<C>(st, prefix[i]);
    const size_t first = stage->len;
    for (size_t b = 0; b < count; ++b) {
        for (int i = 0; i < 4; ++i) stage->codes[stage->len++] = prefix_codes[i];
        stage->codes[stage->len++] = escape_char_code<C>(st, (unsigned char)digits[shown[b] / 16]);
        stage->codes[stage->len++] = escape_char_code<C>(st, (unsigned char)digits[shown[b] % 16]);
    }
    return 4 * (stage->len - first);
}

/* The byte named by the two digits of an escape. */
template <class C>
unsigned char toDecml(generic_iconv_state *st, uint32_t high, uint32_t low) {
    int32_t i0 = C::hex_to_int(st, high);
    int32_t i1 = C::hex_to_int(st, low);
    ICV_CHECK(ICV_ENGINE_PATH, i0 != -1 && i1 != -1);
    return (unsigned char)(i0 * 16 + i1);
}

/* The bytes an escape shows for the current character. */
inline const unsigned char *shown_bytes(const generic_iconv_state *st, const unsigned char *in,
                                        size_t *count) {
    if (st->saved_bytes_len != 0) {
        *count = st->saved_bytes_len < sizeof st->saved_bytes ? st->saved_bytes_len
                                                              : sizeof st->saved_bytes;
        return st->saved_bytes;
    }
    return in;
}

/* ---- policies ----------------------------------------------------------- */

/*
 * Illegal input of `len` bytes at `in`: discard, replace, escape, or decline
 * (false; the caller ends the call with the error).  A handled character
 * leaves _errno clear.
 */
template <class C>
bool handle_illegal(generic_iconv_state *st, const unsigned char *in, size_t len, Stage *stage) {
    const uint32_t flags = st->flags;
    if (flags & FLAG_ILLEGAL_DISCARD) {
        /* nothing written */
    } else if (flags & FLAG_ILLEGAL_REPLACE) {
        const encoding_desc *to = st->to_enc;
        for (size_t i = 0; i + 4 <= to->non_id_char_len && stage->len < STAGE_CODES; i += 4) {
            uint32_t code = to->non_id_char[i / 4];
            (void)C::ucs4_to_inc(st, &code, &to->non_id_char[i / 4], 4);
            stage->codes[stage->len++] = code;
        }
    } else if (flags & FLAG_ILLEGAL_HEX) {
        size_t count = len;
        const unsigned char *shown = shown_bytes(st, in, &count);
        replace_with_hex_string<C>(st, ILLEGAL_HEX_PREFIX, shown, count, stage);
    } else {
        return false;
    }
    st->_errno = 0;
    return true;
}

/* The replacement text of a non-identical character: the target's
 * non_id_char values taken as target codes. */
inline void stage_non_id_replacement(const generic_iconv_state *st, Stage *stage) {
    const encoding_desc *to = st->to_enc;
    for (size_t i = 0; i + 4 <= to->non_id_char_len && stage->len < STAGE_CODES; i += 4)
        stage->codes[stage->len++] = to->non_id_char[i / 4];
}

/*
 * Transliteration of a non-identical character through the library; false
 * when it gives up (no function, no substitute, or a substitute the target
 * cannot take), in which case nothing stays staged.
 */
template <class C>
bool transliterate_char(generic_iconv_state *st, const uint32_t *ucs4, size_t ucs4_len,
                        Stage *stage) {
    if (st->transliterate_fn == nullptr || ucs4_len == 0) return false;
    uint32_t result[UCS4_CHAR_VALUES];
    size_t result_len = 0;
    if (st->transliterate_fn(result, &result_len, ucs4, ucs4_len) == 0) return false;
    if (result_len > sizeof result) return false; /* outside the library's contract */
    const size_t first = stage->len;
    /* One value at a time: a target's ucs4_to_inc takes one value per code. */
    for (size_t pos = 0; pos + 4 <= result_len; pos += 4) {
        if (C::ucs4_to_inc(st, &stage->codes[stage->len], &result[pos / 4], 4) <= 0) {
            stage->len = first;
            return false;
        }
        stage->len += 1;
    }
    return true;
}

/* A non-identical character: counted, then dropped, escaped, transliterated
 * or replaced.  Never ends the call. */
template <class C>
void handle_non_identical(generic_iconv_state *st, const unsigned char *in, size_t len,
                          const uint32_t *ucs4, size_t ucs4_len, Stage *stage) {
    st->non_id_count += 1;
    const uint32_t flags = st->flags;
    if (flags & FLAG_NON_ID_DISCARD) return;
    if (flags & FLAG_NON_ID_HEX) {
        size_t count = len;
        const unsigned char *shown = shown_bytes(st, in, &count);
        replace_with_hex_string<C>(st, NON_ID_HEX_PREFIX, shown, count, stage);
        return;
    }
    if ((flags & FLAG_TRANSLITERATE) && transliterate_char<C>(st, ucs4, ucs4_len, stage)) return;
    stage_non_id_replacement(st, stage);
}

/* ---- restoration of escapes -------------------------------------------- */

enum class Restore {
    none,     /* no escape here: convert the character at the input ordinarily */
    restored, /* a whole escape was turned into its byte */
    cut,      /* the input ended inside a possible escape: all of it is held */
    stop      /* the call ends (E2BIG in _errno) */
};

/* Tests the code at escape position k against the chosen prefix or digits. */
template <class C>
bool escape_char_fits(generic_iconv_state *st, const uint32_t *prefix, size_t k, uint32_t code) {
    if (k < 4) return code == prefix[k];
    return C::hex_to_int(st, code) != -1;
}

/* The prefix that hex_buf[0] starts, among those being restored, or null. */
inline const uint32_t *escape_prefix(const generic_iconv_state *st) {
    if ((st->flags & FLAG_RESTORE_NON_ID_HEX) && st->hex_buf[0] == st->from_enc->non_id_prefix[0])
        return st->from_enc->non_id_prefix;
    if ((st->flags & FLAG_RESTORE_ILLEGAL_HEX) && st->hex_buf[0] == st->from_enc->illegal_prefix[0])
        return st->from_enc->illegal_prefix;
    return nullptr;
}

/*
 * Tries to match an escape at the head of a character: the characters held in
 * hex_buf from earlier calls, then characters read ahead at the input.
 *
 * A failed attempt gives up one character only.  With characters held, the
 * first held one is written as text (all or nothing), dropped from hex_buf,
 * and the attempt starts again at the next one; with none held, the caller
 * converts the character at the input ordinarily.  When the input ends inside
 * a character that the attempt needs, the call stops there with EINVAL and
 * holds what matched, so the caller's next call decides.  So the output never
 * depends on where the caller split its input.
 */
template <class C>
Restore restore_escape(generic_iconv_state *st, const unsigned char **in, size_t *left,
                       unsigned char **out, size_t *outleft) {
    for (;;) {
        const size_t kept = st->hex_buf_len;
        const unsigned char *run = *in;
        size_t src_len = *left;
        size_t k = 0;
        bool matched = true;
        const uint32_t *prefix = nullptr;

        /* Held characters: they matched once, but the restore bits may have
         * changed since, and after a give-up they start a new attempt. */
        for (; k < kept; ++k) {
            if (k == 0) prefix = escape_prefix(st);
            if (prefix == nullptr || !escape_char_fits<C>(st, prefix, k, st->hex_buf[k])) {
                matched = false;
                break;
            }
        }
        /* Characters read ahead in this call. */
        while (matched && k < 6) {
            uint32_t code = ICV_INC_NO_CHAR;
            int32_t r = C::read(st, run, src_len, &code);
            if (st->_errno == EINVAL && !st->via_iconvstr) {
                /* The input ends inside the next character: whether it
                 * continues the escape is decided when the caller presents it
                 * again with more input.  Hold what matched and stop at it;
                 * the checkpoint moves past what this call consumed, so that
                 * the roll-back at the end of the call keeps it read. */
                if (run != *in) C::source_save(st);
                *in = run;
                *left = src_len;
                return Restore::stop;
            }
            if (st->_errno != 0 || r <= 0) {
                matched = false;
                break;
            }
            st->hex_buf[k] = code;
            if (k == 0) prefix = escape_prefix(st);
            if (prefix == nullptr || !escape_char_fits<C>(st, prefix, k, code)) {
                matched = false;
                break;
            }
            run += r;
            src_len -= (size_t)r;
            k += 1;
            st->hex_buf_len = k;
            if (k == 6) break;
            if (src_len == 0) {
                /* The input ends inside the escape: hold what matched. */
                ICV_CHECK(ICV_ENGINE_PATH, src_len == 0);
                *in = run;
                *left = 0;
                return Restore::cut;
            }
        }

        if (matched) {
            unsigned char byte = toDecml<C>(st, st->hex_buf[4], st->hex_buf[5]);
            if (*outleft == 0) {
                /* Nothing read in this call is consumed. */
                st->hex_buf_len = kept;
                st->_errno = E2BIG;
                return Restore::stop;
            }
            **out = byte;
            *out += 1;
            *outleft -= 1;
            st->hex_restored = 1;
            st->hex_buf_len = 0;
            *in = run;
            *left = src_len;
            return Restore::restored;
        }

        /* Failed attempt. */
        st->hex_buf_len = kept;
        C::source_restore(st);
        st->_errno = 0;
        if (kept == 0) return Restore::none;
        if (!write_held_as_text<C>(st, st->hex_buf, 1, out, outleft)) {
            st->_errno = E2BIG;
            return Restore::stop;
        }
        memmove(st->hex_buf, st->hex_buf + 1, (kept - 1) * sizeof st->hex_buf[0]);
        st->hex_buf_len = kept - 1;
        if (*outleft == 0) {
            /* The next attempt has no room for what it may produce; the
             * end-of-call rule reports E2BIG with input left. */
            return Restore::stop;
        }
    }
}

/* ---- reading with composition ------------------------------------------ */

/* The character that a composition given up delivers alone: the first held
 * code, or the first one read in this call with what its reader reported. */
struct FirstRead {
    uint32_t code;
    int32_t error;
    int32_t len;
};

/* Gives up a composition: the first character is delivered alone (a held
 * code with no input consumed), and the codes behind it start the next
 * match. */
inline int32_t give_up_composition(generic_iconv_state *st, size_t kept, const FirstRead &first,
                                   uint32_t *inc) {
    st->_errno = first.error;
    if (kept > 0) {
        memmove(st->compose_buf, st->compose_buf + 1, (kept - 1) * sizeof st->compose_buf[0]);
        st->compose_buf_len = kept - 1;
        *inc = first.code;
        return 0;
    }
    st->compose_buf_len = 0;
    if (first.error == 0) *inc = first.code;
    return first.len;
}

/*
 * Composition while reading.  Codes held in compose_buf from earlier calls
 * come first, then characters read ahead at the input.  A complete entry
 * delivers its code and consumes what was read; a partial match at the end of
 * the input holds the codes and consumes the input; anything else delivers the
 * first character alone (a held code is delivered with no input consumed),
 * and the rest is looked at again by the following steps.  The input ending
 * inside a character holds the match so far and reports EINVAL, as a split
 * escape does.
 */
template <class C>
int32_t compose_read(generic_iconv_state *st, const unsigned char *in, size_t left, uint32_t *inc) {
    const size_t kept = st->compose_buf_len;
    const unsigned char *run = in;
    size_t run_left = left;
    FirstRead first = {ICV_INC_NO_CHAR, 0, 0};

    if (kept > 0) {
        first.code = st->compose_buf[0];
        const compose_entry *e =
            compose_match(st->compose_buf, kept, st->compose_table, st->compose_table_len);
        if (e != nullptr && e->len == kept) {
            st->compose_buf_len = 0;
            *inc = e->code;
            return 0;
        }
        if (e == nullptr) return give_up_composition(st, kept, first, inc);
    }
    for (;;) {
        uint32_t code = ICV_INC_NO_CHAR;
        int32_t r = C::read(st, run, run_left, &code);
        if (st->_errno == EINVAL && !st->via_iconvstr) {
            /* The input ends inside the next character: hold the codes
             * matched so far, consume what they were read from (the
             * checkpoint moves past them, as for a split escape), and let the
             * caller present the rest again with more input. */
            if (run != in) C::source_save(st);
            return (int32_t)(run - in);
        }
        if (kept == 0 && run == in) first = {code, st->_errno, r};
        if (st->_errno != 0 || code == ICV_INC_NO_CHAR || st->compose_buf_len >= 4) break;
        st->compose_buf[st->compose_buf_len++] = code;
        const compose_entry *e = compose_match(st->compose_buf, st->compose_buf_len,
                                               st->compose_table, st->compose_table_len);
        if (e == nullptr) break;
        run += r;
        run_left -= (size_t)r;
        if (e->len == st->compose_buf_len) {
            st->compose_buf_len = 0;
            *inc = e->code;
            return (int32_t)(run - in);
        }
        if (run_left == 0) {
            /* Partial match at the end of the input: hold it for the next call. */
            C::source_save(st);
            *inc = ICV_INC_NO_CHAR;
            return (int32_t)(run - in);
        }
    }
    return give_up_composition(st, kept, first, inc);
}

/* ---- the character step ------------------------------------------------- */

/* The step and the loop are written as small functions, in the order things
 * happen to a character, but compiled as the one loop they make up: left to
 * the compiler, some stay apart and the loop through the slots loses a tenth
 * of its speed.  The rare branches are marked so for the same reason. */
#define ICV_LOOP_STEP __attribute__((always_inline)) inline

/* The running call: the input not yet consumed and the output room left,
 * handed back to the caller at the end of the call. */
struct Cursor {
    const unsigned char *in;
    size_t left;
    unsigned char *out;
    size_t outleft;
};

inline void consume(Cursor *cur, size_t n) {
    cur->in += n;
    cur->left -= n;
}

/* One character's codes, whose addresses go to the encodings' slots.  The
 * input bytes it takes up are kept apart, so that the compiler may keep them
 * in a register across those calls. */
struct Character {
    uint32_t inc;                    /* source internal code */
    uint32_t ucs4[UCS4_CHAR_VALUES]; /* UCS-4 value(s), once mapped */
    size_t ucs4_len;                 /* their length in bytes */
};

/* What happens to a character next, as reading and mapping decide. */
enum class Next {
    map,           /* read: its code is to be mapped */
    write,         /* its target codes are staged */
    illegal,       /* to the illegal-input policy */
    non_identical, /* to the non-identical policy */
    skip,          /* bytes that carry no character: consumed, nothing written */
    end            /* the call ends at it */
};

/* What a read that returned r means for the character at the input. */
ICV_LOOP_STEP Next read_outcome(generic_iconv_state *st, Cursor *cur, int32_t r, size_t *len) {
    *len = r > 0 ? (size_t)r : 0;
    if (st->_errno == 0) [[likely]]
        return Next::map;
    if (st->_errno == EINVAL && st->via_iconvstr) {
        *len = cur->left;
        return Next::illegal;
    }
    if (st->_errno == EILSEQ) return Next::illegal;
    /* A composing reader may have consumed codes it holds; a plain reader
     * consumes nothing on an error. */
    if (st->_errno == EINVAL) consume(cur, *len);
    return Next::end;
}

/*
 * Reads the character at the input, through the composing reader when
 * composing, and stores the input bytes it takes up in *len.  Illegal bytes,
 * and in one-shot mode an incomplete last character (which then takes up the
 * rest of the input), go to the illegal-input policy; any other read error
 * ends the call.
 */
template <class C>
ICV_LOOP_STEP Next read_character(generic_iconv_state *st, Cursor *cur, bool composing,
                                  Character *ch, size_t *len) {
    ch->inc = ICV_INC_NO_CHAR;
    ch->ucs4_len = 0;
    int32_t r = composing ? compose_read<C>(st, cur->in, cur->left, &ch->inc)
                          : C::read(st, cur->in, cur->left, &ch->inc);
    return read_outcome(st, cur, r, len);
}

/* A NUL is written as 0, except in one-shot mode: there it is consumed
 * without output under FLAG_SKIP_NUL, and otherwise the call ends
 * successfully in front of it. */
inline Next stage_nul(const generic_iconv_state *st, Stage *stage) {
    if (!st->via_iconvstr) {
        stage->codes[stage->len++] = 0;
        return Next::write;
    }
    return (st->flags & FLAG_SKIP_NUL) ? Next::write : Next::end;
}

/* The state's inc_to_inc: -1 illegal, 0 non-identical (the UCS-4 value is
 * still wanted by the policy), otherwise the one code it stored. */
template <class C>
ICV_LOOP_STEP Next map_directly(generic_iconv_state *st, Character *ch, Stage *stage) {
    int32_t d = st->inc_to_inc(&stage->codes[0], ch->inc);
    if (d == -1) return Next::illegal;
    if (d == 0) {
        (void)C::inc_to_ucs4(st, ch->ucs4, &ch->ucs4_len, ch->inc);
        return Next::non_identical;
    }
    stage->len = 1;
    return Next::write;
}

/* Maps a character read into the target codes it writes, or says which
 * policy gets it. */
template <class C>
ICV_LOOP_STEP Next map_character(generic_iconv_state *st, Character *ch, Stage *stage) {
    if (ch->inc == ICV_INC_NUL) return stage_nul(st, stage);
    if (ch->inc == ICV_INC_NO_CHAR) return Next::skip;
    if (C::general && st->from_enc == st->to_enc) [[unlikely]] {
        stage->codes[stage->len++] = ch->inc;
        return Next::write;
    }
    if (C::general && st->inc_to_inc != nullptr) [[unlikely]]
        return map_directly<C>(st, ch, stage);
    /* Valid in form but without a value: illegal input. */
    if (C::inc_to_ucs4(st, ch->ucs4, &ch->ucs4_len, ch->inc) <= 0) return Next::illegal;
    int32_t m = C::ucs4_to_inc(st, stage->codes, ch->ucs4, ch->ucs4_len);
    if (m <= 0) return Next::non_identical;
    stage->len = (size_t)m / 4;
    return Next::write;
}

/*
 * The policy of a character that could not be converted stages what it
 * writes instead.  False when the illegal-input policy declines: the call
 * ends with the reader's error, or EILSEQ for a code without a value.
 */
template <class C>
ICV_LOOP_STEP bool apply_policy(generic_iconv_state *st, Next next, const unsigned char *in,
                                size_t len, const Character *ch, Stage *stage) {
    if (next == Next::non_identical) {
        handle_non_identical<C>(st, in, len, ch->ucs4, ch->ucs4_len, stage);
        return true;
    }
    if (next != Next::illegal) return true;
    const int32_t read_error = st->_errno;
    if (!handle_illegal<C>(st, in, len, stage)) {
        if (st->_errno == 0) st->_errno = EILSEQ;
        return false;
    }
    if (read_error == EINVAL) ICV_CHECK(ICV_ENGINE_PATH, st->via_iconvstr);
    return true;
}

/* Writes the staged codes all or nothing and consumes the character; false,
 * with nothing consumed, when they do not fit. */
template <class C>
ICV_LOOP_STEP bool write_character(generic_iconv_state *st, Cursor *cur, size_t len,
                                   const Stage *stage) {
    if (!write_codes<C>(st, stage->codes, stage->len, &cur->out, &cur->outleft)) return false;
    st->saved_bytes_len = 0;
    consume(cur, len);
    return true;
}

/* What write_codes does with one code while no expansion table is active,
 * without its loop: most characters are one code. */
template <class C>
ICV_LOOP_STEP bool write_one_code(generic_iconv_state *st, Cursor *cur, size_t len, uint32_t code) {
    C::target_save(st);
    int32_t r = C::output(st, code, cur->out, cur->outleft);
    if (r <= 0) [[unlikely]] {
        C::target_restore(st);
        if (st->_errno == 0) st->_errno = E2BIG;
        return false;
    }
    cur->out += r;
    cur->outleft -= (size_t)r;
    st->saved_bytes_len = 0;
    consume(cur, len);
    return true;
}

/* The rest of a character that is not one code to write: a skip, the end of
 * the call, a policy, or several codes.  Kept out of the loop through the
 * slots, whose common case then keeps its values in registers. */
template <class C>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool finish_character(generic_iconv_state *st, Cursor *cur, Next next, size_t len,
                      const Character *ch, Stage *stage) {
    if (next == Next::end) return false;
    if (next == Next::skip) {
        consume(cur, len);
        return true;
    }
    if (!apply_policy<C>(st, next, cur->in, len, ch, stage)) return false;
    return write_character<C>(st, cur, len, stage);
}

/* One character at the input: read, mapped or handed to its policy, and
 * written.  False when the call ends at it. */
template <class C>
ICV_LOOP_STEP bool convert_character(generic_iconv_state *st, Cursor *cur, bool composing) {
    Character ch;
    size_t len = 0;
    Stage stage;
    stage.len = 0;
    Next next = read_character<C>(st, cur, composing, &ch, &len);
    if (next == Next::map) next = map_character<C>(st, &ch, &stage);
    if (next == Next::write && stage.len == 1 && !engine::expanding<C>(st)) [[likely]]
        return write_one_code<C>(st, cur, len, stage.codes[0]);
    return finish_character<C>(st, cur, next, len, &ch, &stage);
}

/* The character step: checkpoint, then in restore mode an escape attempt,
 * and the character at the input unless the attempt took it.  False when the
 * call ends. */
template <class C>
ICV_LOOP_STEP bool convert_step(generic_iconv_state *st, Cursor *cur, bool restoring,
                                bool composing) {
    C::source_save(st);
    if (restoring) {
        Restore outcome = restore_escape<C>(st, &cur->in, &cur->left, &cur->out, &cur->outleft);
        if (outcome == Restore::restored) return true;
        if (outcome != Restore::none) return false;
    }
    return convert_character<C>(st, cur, composing);
}

/* ---- the loop through the slots ------------------------------------------ */

/* The slots of a conversion, looked up once a call.  They do not change
 * during a call, but a compiler that sees the state handed to each of them
 * must load them again for every character. */
struct BoundSlots {
    decltype(encoding_desc::read_char) read;
    decltype(encoding_desc::output_char) output;
    decltype(encoding_desc::inc_to_ucs4) inc_to_ucs4;
    decltype(encoding_desc::ucs4_to_inc) ucs4_to_inc;
    void (*source_save)(void *);
    void *source_udata;
    void (*target_save)(void *);
    void (*target_restore)(void *);
    void *target_udata;
};

inline BoundSlots bind_slots(const generic_iconv_state *st) {
    const encoding_desc *from = st->from_enc;
    const encoding_desc *to = st->to_enc;
    return BoundSlots{st->from_wchar ? from->read_wchar : from->read_char,
                      st->to_wchar ? to->output_wchar : to->output_char,
                      from->inc_to_ucs4,
                      to->ucs4_to_inc,
                      from->save_udata,
                      st->from_enc_udata,
                      to->save_udata,
                      to->restore_udata,
                      st->to_enc_udata};
}

/* Whether a conversion through the slots needs none of the step's rarer
 * rules for the whole call (restoration, composition, expansion, a direct
 * inc_to_inc, one descriptor on both sides), so that the loop below may
 * take its characters. */
inline bool slots_simple(const generic_iconv_state *st) {
    return !restore_mode(st) && st->compose_table == nullptr && st->inc_to_inc == nullptr &&
           st->from_enc != st->to_enc && st->hex_buf_len == 0;
}

/*
 * The mapping of recent characters through the slots: a source code and its
 * one target code, for codes that map to one UCS-4 value and one code.
 * The mapping slots are functions of their arguments (generic_iconv.h), so a
 * result remembered within a call is the result the slots would give again;
 * text repeats its characters, and a hit saves both calls.  Direct-mapped,
 * with Bits bits of slot; no size means no memo (find always misses).
 *
 * NUL and ICV_INC_NO_CHAR are never entered, since map_character takes them,
 * and never found either, so that the common path need not test for them:
 * an empty entry holds ICV_INC_NO_CHAR, except the one in NO_CHAR's own slot,
 * which holds NUL; NUL's slot is another one (checked below).
 */
template <unsigned Bits>
struct MappingMemo {
    static constexpr size_t SIZE = size_t{1} << Bits;
    struct Entry {
        uint32_t inc;
        uint32_t code;
    };
    Entry entries[SIZE];

    /* Multiplicative hashing: two instructions, and it spreads both ASCII and
     * the two-byte codes (whose low bits repeat from one lead byte to the
     * next) over the whole table. */
    static constexpr size_t slot(uint32_t inc) {
        return (uint32_t)(inc * 0x9E3779B1u) >> (32 - Bits);
    }
    static_assert(slot(ICV_INC_NO_CHAR) != slot(ICV_INC_NUL));

    void clear() {
        memset(entries, 0xFF, sizeof entries);
        entries[slot(ICV_INC_NO_CHAR)].inc = ICV_INC_NUL;
    }
    bool find(uint32_t inc, uint32_t *code) const {
        const Entry &e = entries[slot(inc)];
        *code = e.code;
        return e.inc == inc;
    }
    void enter(uint32_t inc, uint32_t code) { entries[slot(inc)] = {inc, code}; }
};

template <>
struct MappingMemo<0> {
    void clear() {}
    bool find(uint32_t, uint32_t *) const { return false; }
    void enter(uint32_t, uint32_t) {}
};

/* The memo of a call with this much input: the larger one costs its
 * clearing (32 KiB) back only over a long call.  Below the smaller one's
 * size, no memo: in a short call of Chinese text, few codes come again, and
 * a memo that mostly misses costs more time in mispredicted branches than it
 * saves in calls (fewer instructions, but slower). */
constexpr size_t LARGE_MEMO_MIN_INPUT = 65536;
constexpr unsigned LARGE_MEMO_BITS = 12;
constexpr size_t SMALL_MEMO_MIN_INPUT = 4096;
constexpr unsigned SMALL_MEMO_BITS = 10;

/* Maps a character through the slots as map_character's last steps do. */
ICV_LOOP_STEP Next map_through_slots(const BoundSlots &slots, Character *ch, Stage *stage) {
    if (slots.inc_to_ucs4(ch->ucs4, &ch->ucs4_len, ch->inc) <= 0) [[unlikely]]
        return Next::illegal;
    int32_t m = slots.ucs4_to_inc(stage->codes, ch->ucs4, ch->ucs4_len);
    if (m <= 0) [[unlikely]]
        return Next::non_identical;
    stage->len = (size_t)m / 4;
    return Next::write;
}

/* write_one_code through the bound slots, with the input bytes it consumes. */
template <bool Checkpoints>
ICV_LOOP_STEP bool write_one_code_through_slots(generic_iconv_state *st, const BoundSlots &slots,
                                                Cursor *cur, size_t len, uint32_t code) {
    if (Checkpoints && slots.target_save != nullptr) slots.target_save(slots.target_udata);
    const int32_t r = slots.output(st, code, cur->out, cur->outleft);
    if (r <= 0) [[unlikely]] {
        if (slots.target_restore != nullptr) slots.target_restore(slots.target_udata);
        if (st->_errno == 0) st->_errno = E2BIG;
        return false;
    }
    cur->out += r;
    cur->outleft -= (size_t)r;
    st->saved_bytes_len = 0;
    consume(cur, len);
    return true;
}

/*
 * The rest of convert_step through the slots, once the character at the
 * input has been read (r returned, *inc stored): the read's outcome, the
 * mapping (remembered in the memo where it is one code), and the write, or
 * finish_character for anything but one code to write.  False when the call
 * ends at the character.
 */
template <unsigned Bits>
ICV_LOOP_STEP bool convert_read_character(generic_iconv_state *st, const BoundSlots &slots,
                                          MappingMemo<Bits> *memo, Cursor *cur, int32_t r,
                                          uint32_t inc) {
    Character ch;
    ch.inc = inc;
    ch.ucs4_len = 0;
    Stage stage;
    stage.len = 0;
    size_t len = 0;
    Next next = read_outcome(st, cur, r, &len);
    if (next != Next::map) [[unlikely]]
        return finish_character<SlotCodec>(st, cur, next, len, &ch, &stage);
    uint32_t code = 0;
    if (ch.inc == ICV_INC_NUL || ch.inc == ICV_INC_NO_CHAR) [[unlikely]] {
        next = map_character<SlotCodec>(st, &ch, &stage);
    } else if (memo->find(ch.inc, &code)) {
        return write_one_code_through_slots<true>(st, slots, cur, len, code);
    } else {
        next = map_through_slots(slots, &ch, &stage);
        if (next == Next::write && stage.len == 1 && ch.ucs4_len == 4)
            memo->enter(ch.inc, stage.codes[0]);
    }
    if (next == Next::write && stage.len == 1) [[likely]]
        return write_one_code_through_slots<true>(st, slots, cur, len, stage.codes[0]);
    return finish_character<SlotCodec>(st, cur, next, len, &ch, &stage);
}

/* convert_read_character kept out of the memo's loop, whose common case then
 * stays small and keeps its values in registers. */
template <unsigned Bits>
__attribute__((noinline)) bool convert_read_character_apart(generic_iconv_state *st,
                                                            const BoundSlots &slots,
                                                            MappingMemo<Bits> *memo, Cursor *cur,
                                                            int32_t r, uint32_t inc) {
    return convert_read_character<Bits>(st, slots, memo, cur, r, inc);
}

/*
 * The character step through the slots for a conversion that slots_simple
 * allows: convert_step's steps in its order (checkpoint, read, map, write
 * all or nothing) with the slots bound once.  Returns when the call ends, the
 * input is used up or the room is.
 *
 * The loop itself takes a character read whole that is one code to write:
 * per character the two calls, the test of the read, one look-up in the memo
 * and the cursor's bookkeeping, and the two mapping calls where the memo
 * does not hold the code.  Anything else goes on, after the read or the
 * mapping, through convert_read_character or finish_character, apart.
 * Checkpoints says whether either side has a save slot; without one, the
 * loop leaves out the tests for them.
 */
template <unsigned Bits, bool Checkpoints>
void convert_simple_characters(generic_iconv_state *st, Cursor *call_cur) {
    const BoundSlots slots = bind_slots(st);
    MappingMemo<Bits> memo;
    memo.clear();
    /* A copy that no slot can see, so that it stays in registers; the rest
     * of the step gets one of its own.  The caller's cursor is needed again
     * only at the end: kept in memory, it leaves a register to the loop. */
    Cursor cur = *call_cur;
    Cursor *volatile call_cur_at_end = call_cur;
    for (;;) {
        if (Checkpoints && slots.source_save != nullptr) slots.source_save(slots.source_udata);
        uint32_t inc = ICV_INC_NO_CHAR;
        const int32_t r = slots.read(st, cur.in, cur.left, &inc);
        if (r <= 0 || st->_errno != 0) [[unlikely]] {
            Cursor rest = cur;
            const bool go_on = convert_read_character_apart<Bits>(st, slots, &memo, &rest, r, inc);
            cur = rest;
            if (!go_on) break;
        } else {
            uint32_t code;
            if (!memo.find(inc, &code)) [[unlikely]] {
                /* NUL and no character are never found; map_character takes them. */
                Character ch;
                ch.inc = inc;
                ch.ucs4_len = 0;
                Stage stage;
                stage.len = 0;
                Next next = Next::map;
                if (inc != ICV_INC_NUL && inc != ICV_INC_NO_CHAR) [[likely]]
                    next = map_through_slots(slots, &ch, &stage);
                if (next != Next::write || stage.len != 1) [[unlikely]] {
                    Cursor rest = cur;
                    const bool go_on =
                        next == Next::map
                            ? convert_read_character_apart<Bits>(st, slots, &memo, &rest, r, inc)
                            : finish_character<SlotCodec>(st, &rest, next, (size_t)r, &ch, &stage);
                    cur = rest;
                    if (!go_on) break;
                    if (cur.left == 0 || cur.outleft == 0) break;
                    continue;
                }
                code = stage.codes[0];
                if (ch.ucs4_len == 4) memo.enter(inc, code);
            }
            if (!write_one_code_through_slots<Checkpoints>(st, slots, &cur, (size_t)r, code)) break;
        }
        if (cur.left == 0 || cur.outleft == 0) break;
    }
    *call_cur_at_end = cur;
}

/* convert_simple_characters with the memo that suits the call's input and
 * the checkpoints the slots have. */
template <unsigned Bits>
void convert_simple_characters_with_memo(generic_iconv_state *st, Cursor *cur) {
    if (st->from_enc->save_udata != nullptr || st->to_enc->save_udata != nullptr)
        return convert_simple_characters<Bits, true>(st, cur);
    return convert_simple_characters<Bits, false>(st, cur);
}

inline void convert_through_slots(generic_iconv_state *st, Cursor *cur) {
    if (cur->left >= LARGE_MEMO_MIN_INPUT)
        return convert_simple_characters_with_memo<LARGE_MEMO_BITS>(st, cur);
    if (cur->left >= SMALL_MEMO_MIN_INPUT)
        return convert_simple_characters_with_memo<SMALL_MEMO_BITS>(st, cur);
    return convert_simple_characters_with_memo<0>(st, cur);
}

/* ---- the loop ------------------------------------------------------------ */

/*
 * A plain run at the input, for a codec that has them, unless characters of
 * an escape are held: they come before the input.  False when it used up the
 * input or the room.
 */
template <class C>
ICV_LOOP_STEP bool take_plain_run(generic_iconv_state *st, Cursor *cur,
                                  const PlainRunStops &stops) {
    if constexpr (C::plain_runs) {
        if (st->hex_buf_len != 0) return true;
        size_t before = cur->outleft;
        size_t used = C::convert_plain_run(st, cur->in, cur->left, cur->out, &cur->outleft, stops);
        if (used == 0) return true;
        st->saved_bytes_len = 0;
        consume(cur, used);
        cur->out += before - cur->outleft;
        return cur->left != 0 && cur->outleft != 0;
    }
    return true;
}

/* Characters held from an escape while restoring was on keep their place in
 * the text: with restoring now off they are written first.  False when the
 * call ends there. */
template <class C>
ICV_LOOP_STEP bool write_held_escape(generic_iconv_state *st, Cursor *cur) {
    if (restore_mode(st) || st->hex_buf_len == 0) return true;
    C::source_save(st);
    if (!write_held_as_text<C>(st, st->hex_buf, st->hex_buf_len, &cur->out, &cur->outleft))
        return false;
    st->hex_buf_len = 0;
    return cur->outleft != 0;
}

/* Steps, each behind the plain run in front of it, until the input is used
 * up, the output is full, or a character ends the call. */
template <class C>
ICV_LOOP_STEP void convert_characters(generic_iconv_state *st, Cursor *cur) {
    const bool restoring = restore_mode(st);
    const bool composing = C::general && st->compose_table != nullptr && st->compose_mode == 0;
    if constexpr (C::general) {
        if (slots_simple(st)) {
            return convert_through_slots(st, cur);
        }
    }
    const PlainRunStops stops = plain_run_stops(st);
    while (take_plain_run<C>(st, cur, stops)) {
        if (!convert_step<C>(st, cur, restoring, composing)) return;
        if (cur->left == 0 || cur->outleft == 0) return;
    }
}

/* Hands the position back to the caller and gives the call's result. */
template <class C>
ICV_LOOP_STEP size_t end_of_call(generic_iconv_state *st, const Cursor &cur,
                                 const unsigned char **inbuf, size_t *inbytesleft,
                                 unsigned char **outbuf, size_t *outbytesleft) {
    *inbuf = cur.in;
    *inbytesleft = cur.left;
    *outbuf = cur.out;
    *outbytesleft = cur.outleft;
    if (st->_errno != 0) C::source_restore(st);
    if (st->_errno != 0) {
        errno = st->_errno;
        return (size_t)-1;
    }
    if (cur.left > 0 && cur.outleft == 0) {
        st->_errno = E2BIG;
        errno = E2BIG;
        return (size_t)-1;
    }
    return st->non_id_count;
}

/*
 * Converts whole characters from *in to *out until the input is used up, the
 * output is full, or a character may not be converted.  The caller's pointers
 * and counts are updated to describe what is left.
 */
template <class C>
size_t convert_input(generic_iconv_state *st, const unsigned char **inbuf, size_t *inbytesleft,
                     unsigned char **outbuf, size_t *outbytesleft) {
    Cursor cur = {*inbuf, *inbytesleft, *outbuf, *outbytesleft};
    if (cur.left != 0 && cur.outleft != 0 && write_held_escape<C>(st, &cur))
        convert_characters<C>(st, &cur);
    return end_of_call<C>(st, cur, inbuf, inbytesleft, outbuf, outbytesleft);
}

}  // namespace engine

#endif
