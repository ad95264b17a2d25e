/* SPDX-License-Identifier: MIT */
/*
 * The binary interface of a conversion module, for programs that load one.
 *
 * A module is a shared library named FROM@TO.so.  A program opens it with
 * dlopen, finds its entry points with dlsym (icv_find_entry_points below looks
 * up all six) and drives a conversion through them:
 *
 *   _icv_open or _icv_open_attr   create a conversion: a handle, or
 *                                 ICV_HANDLE_FAILED with errno set
 *   _icv_iconv                    convert, as iconv(3) does; a null input
 *                                 pointer flushes and resets
 *   _icv_iconvctl                 query and change the behaviour word
 *   _icv_iconvstr                 convert one whole string in one call
 *   _icv_close                    end the conversion
 *
 * Plain C (C89 with stdint.h, or later), usable from C++.  Needs dlfcn.h
 * (link with -ldl where the C library keeps dlsym apart).
 */
#ifndef ICV_ICV_MODULE_H
#define ICV_ICV_MODULE_H

#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Bits of the behaviour word that _icv_open_attr, CTL_CHANGE_FLAGS and
 * _icv_iconvstr take; bits not listed have no effect.  For illegal input the
 * first of DISCARD, REPLACE, HEX that is set applies, with none the call stops
 * with EILSEQ; for a character the target cannot hold, the first of DISCARD,
 * HEX, TRANSLITERATE, else the target's replacement character.
 */
enum {
    FLAG_SKIP_NUL = 0x0001,            /* one-shot only: NUL is consumed, writes nothing */
    FLAG_ILLEGAL_REPLACE = 0x0002,     /* illegal input -> target's non_id_char */
    FLAG_ILLEGAL_DISCARD = 0x0100,     /* illegal input dropped */
    FLAG_ILLEGAL_HEX = 0x0200,         /* illegal input -> "IL--XX" per byte */
    FLAG_RESTORE_ILLEGAL_HEX = 0x0400, /* "IL--XX" in the input -> raw byte XX */
    FLAG_NON_ID_DISCARD = 0x0800,      /* non-identical character dropped */
    FLAG_NON_ID_HEX = 0x1000,          /* non-identical character -> "NI--XX" per byte */
    FLAG_RESTORE_NON_ID_HEX = 0x2000,  /* "NI--XX" in the input -> raw byte XX */
    FLAG_TRANSLITERATE = 0x4000        /* non-identical character transliterated */
};

/* The two discard bits, which the control requests treat as one switch. */
#define FLAG_DISCARD_PAIR (FLAG_ILLEGAL_DISCARD | FLAG_NON_ID_DISCARD)
/* The only bits of its caller's word that the one-shot conversion passes on. */
#define FLAG_ICONVSTR_MASK (FLAG_SKIP_NUL | FLAG_ILLEGAL_REPLACE)

/*
 * Request codes of _icv_iconvctl.  arg points to one int32_t: the queries
 * write it, the changes read it (DISCARD and TRANSLIT: non-zero sets the
 * bits, zero clears them).  Any other code fails with ENOTSUP.
 */
enum {
    CTL_QUERY_FLAGS = 1,
    CTL_QUERY_DISCARD = 2,
    CTL_QUERY_TRANSLIT = 3,
    CTL_CHANGE_FLAGS = 4,
    CTL_CHANGE_DISCARD = 5,
    CTL_CHANGE_TRANSLIT = 6,
    CTL_QUERY_CTL7_VALUE = 7
};

/*
 * The optional transliteration library that a module opens at every open and
 * uses under FLAG_TRANSLITERATE, and its one function: the substitute text for
 * a non-identical character.  The function returns 0 when there is none;
 * otherwise result holds *result_len bytes (a multiple of 4, at most 32) of
 * UCS-4 values, and a length of 0 means the character vanishes.
 */
#define GENERIC_TRANSLIT_LIB_PATH "/usr/lib/iconv/64/quorelle.so.1"
#define GENERIC_TRANSLIT_FUNC_NAME "transliterate"
typedef int32_t (*transliterate_func)(uint32_t *result, size_t *result_len, const uint32_t *ucs4,
                                      size_t ucs4_len);

/* What _icv_open and _icv_open_attr return when they fail: all bits set. */
#define ICV_HANDLE_FAILED ((void *)-1)

/* The entry points as a module defines them. */
void *_icv_open(void);
void *_icv_open_attr(int32_t flags, void *reserved);
size_t _icv_iconv(void *cd, const char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft);
void _icv_close(void *cd);
int32_t _icv_iconvctl(void *cd, int32_t request, void *arg);
size_t _icv_iconvstr(const char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                     int32_t flags);

/* The same as pointers, for a program that finds them with dlsym. */
typedef void *(*icv_open_fn)(void);
typedef void *(*icv_open_attr_fn)(int32_t flags, void *reserved);
typedef size_t (*icv_iconv_fn)(void *cd, const char **inbuf, size_t *inbytesleft, char **outbuf,
                               size_t *outbytesleft);
typedef void (*icv_close_fn)(void *cd);
typedef int32_t (*icv_iconvctl_fn)(void *cd, int32_t request, void *arg);
typedef size_t (*icv_iconvstr_fn)(const char *inarray, size_t *inlen, char *outarray,
                                  size_t *outlen, int32_t flags);

/* The entry points of one loaded module; a member is null when the module
 * lacks that entry point. */
typedef struct icv_entry_points {
    icv_open_fn open;
    icv_open_attr_fn open_attr;
    icv_iconv_fn iconv;
    icv_close_fn close;
    icv_iconvctl_fn iconvctl;
    icv_iconvstr_fn iconvstr;
} icv_entry_points;

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define ICV_INLINE static inline
#else
#define ICV_INLINE static __inline__
#endif

/* Stores what dlsym finds under name in the function pointer at fn.  ISO C
 * has no conversion from void * to a function pointer; POSIX gives both the
 * same representation, so the bytes are copied. */
ICV_INLINE void icv_store_symbol(void *fn, void *module, const char *name) {
    void *symbol = dlsym(module, name);
    memcpy(fn, &symbol, sizeof symbol);
}

/*
 * Looks up all six entry points in a module opened with dlopen.  Returns 1
 * when the three that every module has (_icv_open, _icv_iconv, _icv_close)
 * are there, else 0; the other three may be missing in either case.
 */
ICV_INLINE int icv_find_entry_points(void *module, icv_entry_points *ep) {
    icv_store_symbol(&ep->open, module, "_icv_open");
    icv_store_symbol(&ep->open_attr, module, "_icv_open_attr");
    icv_store_symbol(&ep->iconv, module, "_icv_iconv");
    icv_store_symbol(&ep->close, module, "_icv_close");
    icv_store_symbol(&ep->iconvctl, module, "_icv_iconvctl");
    icv_store_symbol(&ep->iconvstr, module, "_icv_iconvstr");
    return ep->open != NULL && ep->iconv != NULL && ep->close != NULL;
}

#ifdef __cplusplus
}
#endif

#endif
