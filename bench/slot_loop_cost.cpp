// SPDX-License-Identifier: MIT
/*
 * The cost of the engine's loop through the descriptor slots, the loop that
 * serves descriptors without a pair loop and every conversion a pair loop
 * declines.  Converts a file from GB18030 to UTF-8 through the slots (this
 * program carries no pair loop) a given number of times, in calls of a given
 * size, and prints the bytes converted, so that a repeatable counter of
 * instructions gives the loop's instructions per input byte:
 *
 *   valgrind --tool=callgrind --toggle-collect='convert_file*' \
 *       icv_slot_loop_cost FILE [REPEATS] [CALL_BYTES] [FLAGS]
 *
 * (the pattern, quoted, matches the function's name with its parameters).
 * FLAGS is the behaviour word in hexadecimal (0 by default).
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"

/* No pair loops: every conversion goes through the slots. */
const pair_loop_table generic_iconv_pair_loops = {nullptr, 0};

/* Converts the whole input in calls of at most call_bytes input bytes;
 * returns the output bytes.  Not inlined, so that a counter can be limited to
 * it by name. */
__attribute__((noinline)) size_t convert_file(generic_iconv_state *st,
                                              const std::vector<char> &input,
                                              std::vector<char> &output, size_t call_bytes) {
    const char *in = input.data();
    size_t left = input.size();
    char *out = output.data();
    size_t out_left = output.size();
    while (left != 0) {
        size_t chunk = left < call_bytes ? left : call_bytes;
        size_t chunk_left = chunk;
        size_t r = _generic_iconv(st, &in, &chunk_left, &out, &out_left);
        left -= chunk - chunk_left;
        if (r == (size_t)-1 && errno != EINVAL) {
            std::fprintf(stderr, "icv_slot_loop_cost: conversion stopped: %s\n",
                         std::strerror(errno));
            std::exit(1);
        }
        if (chunk_left == chunk) break; /* a character cut at the end of the file */
    }
    return output.size() - out_left;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: icv_slot_loop_cost FILE [REPEATS] [CALL_BYTES] [FLAGS]\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "icv_slot_loop_cost: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<char> input((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
    const long repeats = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
    const size_t call_bytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : input.size();
    const uint32_t flags = argc > 4 ? (uint32_t)std::strtoul(argv[4], nullptr, 16) : 0;

    auto *st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
    st->from_enc = &gb18030_desc;
    st->to_enc = &utf8_desc;
    if (_generic_iconv_open(st) != 1) return 1;
    st->flags = flags;
    std::vector<char> output(input.size() * 4 + 64);
    size_t written = 0;
    for (long i = 0; i < repeats; ++i)
        written += convert_file(st, input, output, call_bytes ? call_bytes : input.size());
    _generic_iconv_close(st);
    std::free(st);
    std::printf("%zu input bytes, %zu output bytes\n", input.size() * (size_t)repeats, written);
    return 0;
}
