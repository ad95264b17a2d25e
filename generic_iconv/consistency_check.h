/* SPDX-License-Identifier: MIT */
/*
 * Consistency checks guard the contract between the engine and the encodings,
 * never the input: a violated one is a programming error and stops the process
 * through the C library's assertion-failure routine.  They are active in every
 * build type.
 *
 * The message carries the condition text, the source path given (for example
 * "../generic_iconv/generic_iconv"), the line and the function name.
 */
#ifndef GENERIC_ICONV_CONSISTENCY_CHECK_H
#define GENERIC_ICONV_CONSISTENCY_CHECK_H

#include <sys/cdefs.h>

/* The C library's assertion-failure routine; <assert.h> declares it only
 * without NDEBUG, and these checks do not depend on NDEBUG. */
#ifdef __cplusplus
extern "C"
#endif
    void
    __assert_fail(const char *assertion, const char *file, unsigned int line,
                  const char *function) __THROW __attribute__((__noreturn__));

#define ICV_CHECK(path, cond) \
    (__builtin_expect(!!(cond), 1) ? (void)0 : __assert_fail(#cond, path, __LINE__, __func__))

#endif
