/* SPDX-License-Identifier: MIT */
/*
 * The generic conversion engine: the per-conversion state, the encoding
 * descriptor that plugs an encoding into the engine.  The behaviour bits, the
 * control requests, the module entry points and the transliteration library's
 * interface are public, in icv/icv_module.h; each module's binding defines
 * _icv_open.
 *
 * This header is plain C so that encodings written in C can use it.
 * The engine knows an encoding only through its descriptor and calls its slots;
 * an optional slot that is null is skipped.
 */
#ifndef GENERIC_ICONV_GENERIC_ICONV_H
#define GENERIC_ICONV_GENERIC_ICONV_H

#include <stddef.h>
#include <stdint.h>

#include "icv/icv_module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the names a module exports; everything else is hidden. */
#define ICV_EXPORT __attribute__((visibility("default")))

/*
 * Internal code: one character of one encoding as an unsigned 32-bit value.
 * Multibyte encodings pack the character's bytes big-endian; UCS-4 uses the
 * code point itself.  Three values mean the same for every encoding:
 */
#define ICV_INC_NUL 0x00000000u          /* the NUL character */
#define ICV_INC_NO_CHAR 0xFFFFFFFFu      /* bytes consumed, no character (skip) */
#define ICV_INC_COMPOSED_MIN 0xFFFF0000u /* composed codes, expanded on output */

struct generic_iconv_state;

/*
 * Direct source-code to target-code conversion: -1 illegal source code,
 * 0 no identical target code, anything else one code stored in *out.
 */
typedef int32_t (*inc_to_inc_func)(uint32_t *out, uint32_t inc);

/* One entry of a composition table. */
typedef struct compose_entry {
    uint32_t codes[4]; /* the sequence; the first len are used */
    uint64_t len;      /* 1 to 4 */
    uint32_t code;     /* the code that stands for the sequence */
} compose_entry;

/*
 * The constant record of one encoding.  Function slots report success as a
 * positive count of bytes and failure as 0 or less, storing EILSEQ, EINVAL or
 * E2BIG in the state's _errno where the failure is an error.
 */
typedef struct encoding_desc {
    /* Replacement text (UCS-4 values) for non-identical characters, and for
     * illegal input under FLAG_ILLEGAL_REPLACE.  Length in bytes. */
    const uint32_t *non_id_char;
    uint64_t non_id_char_len;
    /* "NI--" and "IL--" as UCS-4 values: compared with this encoding's
     * internal codes when escapes are restored from its input.  The engine
     * always compares four characters and does not read the lengths. */
    const uint32_t *non_id_prefix;
    uint64_t non_id_prefix_len;
    const uint32_t *illegal_prefix;
    uint64_t illegal_prefix_len;

    /* Value 0-15 of a hexadecimal digit given as an internal code, else -1.
     * Required for a source read in restore mode. */
    int32_t (*hex_to_int)(uint32_t inc);
    /* Optional.  *udata null: allocate the private data with malloc (freed by
     * the engine with free) and store it; otherwise re-initialise it in place
     * without allocating.  > 0 on success. */
    int32_t (*init_udata)(void **udata);
    /* Optional checkpoint and roll-back of the private data.  The source's
     * pair brackets every input character; the target's pair brackets every
     * group of writes of one character or one flush. */
    void (*save_udata)(void *udata);
    void (*restore_udata)(void *udata);
    /* Reads one character (inbytesleft >= 1).  Success: stores the internal
     * code (0xFFFFFFFF for bytes that carry no character) and returns the bytes
     * consumed.  Illegal bytes: _errno EILSEQ, returns the length of the bad
     * sequence (>= 1), stores nothing.  Input ends inside a character: _errno
     * EINVAL, returns 0.  Never returns 0 without setting an error. */
    int32_t (*read_char)(struct generic_iconv_state *st, const unsigned char *inbuf,
                         size_t inbytesleft, uint32_t *inc);
    /* Optional: the same for the wide-character form (st->from_wchar). */
    int32_t (*read_wchar)(struct generic_iconv_state *st, const unsigned char *inbuf,
                          size_t inbytesleft, uint32_t *inc);
    /* Writes one character; returns the bytes written, or 0 with _errno E2BIG
     * (writing nothing) when the room is too small.  Required for a target. */
    int32_t (*output_char)(struct generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                           size_t outbytesleft);
    /* Optional: the same for the wide-character form (st->to_wchar). */
    int32_t (*output_wchar)(struct generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                            size_t outbytesleft);
    /* Optional: writes what returns the output to its initial state at a
     * flush; returns the bytes written (>= 0), _errno E2BIG when they do not fit. */
    int32_t (*output_reset)(struct generic_iconv_state *st, unsigned char *outbuf,
                            size_t outbytesleft);
    /* Source code -> UCS-4 value(s); stores their length in bytes and returns
     * > 0, or returns <= 0 (no error set) when the code has no UCS-4 value.
     * This slot and the next are functions of their arguments alone: the
     * engine may reuse a result within a call instead of asking again. */
    int32_t (*inc_to_ucs4)(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
    /* UCS-4 value(s) -> target code(s); returns the bytes of codes stored
     * (4 per code, one code per 4 bytes of UCS-4), or <= 0 (no error set)
     * when there is no identical representation. */
    int32_t (*ucs4_to_inc)(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
} encoding_desc;

/* The per-conversion record.  Field order and widths are part of the ABI. */
typedef struct generic_iconv_state {
    int32_t _errno;        /* error of the call in progress, kept after it */
    uint32_t flags;        /* FLAG_ bits */
    uint64_t non_id_count; /* result of a successful call */
    int32_t from_wchar;    /* source read with read_wchar */
    int32_t to_wchar;      /* target written with output_wchar */
    int32_t ctl7_value;    /* reported by CTL_QUERY_CTL7_VALUE; never set here */
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    int32_t hex_restored; /* set to 1 whenever a restored byte is written */
    transliterate_func transliterate_fn;
    inc_to_inc_func inc_to_inc;
    void *from_enc_udata;
    void *to_enc_udata;
    void *translit_lib;
    int32_t via_iconvstr; /* one-shot conversion: NUL and end-of-input rules */
    int32_t compose_mode; /* 0 compose while reading, 1 expand while writing */
    const compose_entry *compose_table;
    uint64_t compose_table_len;
    uint32_t compose_buf[4]; /* codes of an unfinished composition */
    uint64_t compose_buf_len;
    uint32_t hex_buf[6]; /* characters of an unfinished escape */
    uint64_t hex_buf_len;
    unsigned char saved_bytes[24]; /* bytes to show in escapes, when set */
    uint64_t saved_bytes_len;
} generic_iconv_state;

/* Engine entry points. */
int32_t _generic_iconv_open(generic_iconv_state *st);
void _generic_iconv_close(generic_iconv_state *st);
size_t _generic_iconv(generic_iconv_state *st, const char **inbuf, size_t *inbytesleft,
                      char **outbuf, size_t *outbytesleft);

#ifdef __cplusplus
}
#endif

#endif
