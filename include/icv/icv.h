/* SPDX-License-Identifier: MIT */
/*
 * libicv: character-set conversion through the installed conversion modules,
 * in the shape of iconv(3).
 *
 *   icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
 *   icv_convert(cd, &in, &inleft, &out, &outleft);   as iconv(3)
 *   icv_convert(cd, NULL, NULL, &out, &outleft);     flush and reset
 *   icv_close(cd);
 *
 * A conversion from FROM to TO is the module "FROM@TO.so" of the module
 * directory (icv_module_dir).  The behaviour bits (FLAG_) and the control
 * requests (CTL_) are those of <icv/icv_module.h>.  Every function reports
 * failure through errno; none stops the process.  Distinct handles may be
 * used from different threads at once; one handle by one thread at a time.
 *
 * Handles that are not open.  icv_convert, icv_control and icv_close give
 * EBADF, and read no freed memory, for:
 *   - null and (icv_t)-1: always;
 *   - a pointer that icv_open never returned: always, unless it points into
 *     the library's table of handles (it is then checked as below);
 *   - a closed handle: always, also once its slot has been given to a new
 *     conversion, until that slot has been opened 64 more times.  Beyond
 *     that (a handle kept long after its close while many others come and
 *     go) it is best effort: the stale handle may name the slot's newest
 *     conversion.
 * Memory of a handle is never given back to the system, so no such call
 * touches freed memory.  The check takes no lock.  A close that runs while
 * another thread still converts with the same handle is a misuse that no
 * check can catch.
 */
#ifndef ICV_ICV_H
#define ICV_ICV_H

#include <stddef.h>

#include <icv/icv_module.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's entry points, visible however the caller is compiled. */
#if defined(__GNUC__)
#define ICV_API __attribute__((visibility("default")))
#else
#define ICV_API
#endif

/* An open conversion; (icv_t)-1 when icv_open fails. */
typedef struct icv_conversion *icv_t;

/* Opens a conversion from fromcode to tocode (names as icvconv takes them,
 * without regard to ASCII case) with the behaviour bits flags.  As in
 * icvconv, tocode may end in //IGNORE (adds FLAG_ILLEGAL_DISCARD and
 * FLAG_NON_ID_DISCARD) and //TRANSLIT (adds FLAG_TRANSLITERATE), in any
 * order and case; other suffixes are refused with EINVAL.  Returns
 * (icv_t)-1 with errno EINVAL when no module serves the pair or a name is
 * refused, ENOMEM, or the module's own errno; icv_last_error() says why. */
ICV_API icv_t icv_open(const char *tocode, const char *fromcode, int flags);

/* Converts as iconv(3) and the module's _icv_iconv: moves the pointers and
 * counts the sizes down; with a null inbuf (or *inbuf) writes what the
 * conversion holds and resets it.  Returns the number of non-identical
 * conversions, or (size_t)-1 with errno E2BIG, EINVAL, EILSEQ or EBADF. */
ICV_API size_t icv_convert(icv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft);

/* Ends the conversion: 0, or -1 with EBADF for a handle that is not open. */
ICV_API int icv_close(icv_t cd);

/* Carries out a CTL_ request with the integer at arg: 0, or -1 with ENOTSUP
 * (request unknown or not offered by the module), EBADF or EINVAL (null arg). */
ICV_API int icv_control(icv_t cd, int request, int *arg);

/* Converts one whole string in one call: *inlen bytes at in into the *outlen
 * bytes of room at out; both sizes are counted down.  A NUL character ends the
 * string unless FLAG_SKIP_NUL; of flags only FLAG_SKIP_NUL and
 * FLAG_ILLEGAL_REPLACE are honoured.  Returns the number of non-identical
 * conversions, or -1 with errno (E2BIG, EILSEQ, EINVAL, or as icv_open). */
ICV_API int icv_convert_string(const char *tocode, const char *fromcode, const char *in,
                               size_t *inlen, char *out, size_t *outlen, int flags);

/* Uses the modules of dir from now on: 0, or -1 with ENOTDIR when dir is not
 * a directory, EBUSY once a conversion has been opened (or an open tried),
 * EINVAL for null. */
ICV_API int icv_set_module_dir(const char *dir);

/* The module directory in use: the one set by icv_set_module_dir, else the
 * one installed with the library.  Valid until icv_set_module_dir. */
ICV_API const char *icv_module_dir(void);

/* Calls visit(from, to, arg) for each conversion of the module directory, in
 * order of from then to.  The directory is read before the first visit, so a
 * visit may call any function of the library.  Returns 0, the first non-zero value of a visit
 * (which stops the walk), or -1 with errno when the directory cannot be read. */
ICV_API int icv_list(int (*visit)(const char *from, const char *to, void *arg), void *arg);

/* Why the calling thread's last failed icv_open or icv_convert_string
 * failed: the module file tried and what was wrong; "" when none failed. */
ICV_API const char *icv_last_error(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
ICV_API const char *icv_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ICV_ICV_H */
