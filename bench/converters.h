/* SPDX-License-Identifier: MIT */
/*
 * The converters the speed benchmark compares: a module loaded with dlopen
 * from a module directory, as a host loads it, and the C library's iconv(3)
 * for the same pair.  Each is opened once and then converts the same input
 * again and again, in one call or in calls of at most a window of input, as a
 * streaming host does (a character cut by the end of a window is presented
 * again with the next), and is flushed and reset at the end of every run.
 */
#ifndef BENCH_CONVERTERS_H
#define BENCH_CONVERTERS_H

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "icv/icv_module.h"

namespace bench {

struct Module : icv_entry_points {
    std::string file; /* FROM@TO.so */
};

/* FROM@TO.so of dir, or nothing when there is no such file; stops the program
 * when the file is there but does not load as a module. */
std::optional<Module> find_module(const std::string &dir, const std::string &from,
                                  const std::string &to);

/* The name the C library's iconv_open knows a code set by: its GB18030 is the
 * 2022 mapping, so both editions are compared with it. */
std::string libc_name(const std::string &codeset);

/* The input in calls of at most window bytes (0: one call) into out, then a
 * flush; the bytes written, or -1. */
class ModuleConversion {
public:
    explicit ModuleConversion(const Module &m, int32_t flags = 0);
    ~ModuleConversion();
    ModuleConversion(const ModuleConversion &) = delete;
    ModuleConversion &operator=(const ModuleConversion &) = delete;
    long run(const std::string &in, size_t window, char *out, size_t cap) const;

private:
    const Module &m_;
    void *cd_;
};

class LibcConversion {
public:
    LibcConversion(const std::string &to, const std::string &from);
    ~LibcConversion();
    LibcConversion(const LibcConversion &) = delete;
    LibcConversion &operator=(const LibcConversion &) = delete;
    long run(const std::string &in, size_t window, char *out, size_t cap) const;

private:
    iconv_t cd_;
};

/* The C library's conversion of all of in; stops the program when it fails. */
std::string libc_convert(const std::string &to, const std::string &from, const std::string &in);

/* Whether two outputs in code set `to` hold the same text: the same bytes,
 * or, for UTF-16 and UTF-32, whose byte-order mark chooses the byte order,
 * the same characters. */
bool same_text(const std::string &to, const std::string &a, const std::string &b);

}  // namespace bench

#endif
