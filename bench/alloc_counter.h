/* SPDX-License-Identifier: MIT */
/*
 * Counts the heap allocations of the whole process: the benchmark binary
 * defines malloc, calloc and realloc, so every library it loads (the module,
 * the C library's converters, ICU) allocates through them.
 */
#ifndef BENCH_ALLOC_COUNTER_H
#define BENCH_ALLOC_COUNTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Number of malloc, calloc and realloc calls since the program started. */
uint64_t bench_alloc_count(void);

#ifdef __cplusplus
}
#endif

#endif
