/* SPDX-License-Identifier: MIT */
/*
 * malloc, calloc and realloc that count their calls and hand the work to the
 * C library's allocator.  Defined in the executable, they take the place of
 * the C library's for every shared object of the process, also for modules
 * loaded later with dlopen.
 */
#include "alloc_counter.h"

#include <stddef.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *ptr, size_t size);

static uint64_t alloc_calls;

static void count_one(void) { __atomic_fetch_add(&alloc_calls, 1, __ATOMIC_RELAXED); }

uint64_t bench_alloc_count(void) { return __atomic_load_n(&alloc_calls, __ATOMIC_RELAXED); }

void *malloc(size_t size) {
    count_one();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    count_one();
    return __libc_calloc(count, size);
}

void *realloc(void *ptr, size_t size) {
    count_one();
    return __libc_realloc(ptr, size);
}
