// SPDX-License-Identifier: MIT
/*
 * Throughput of the GB18030 -> UCS-4BE module against its peers, on the same
 * in-memory inputs in one run: the module through its entry points (loaded
 * with dlopen from the build's module directory, as a host loads it), the C
 * library's iconv(3), ICU's ucnv_convertEx, and memcpy as a bandwidth
 * reference.  Also restore mode, small calls, the one-shot call on short
 * strings, and the cost of opening and closing a conversion.
 *
 * Before anything is timed, every input is converted by each path and the
 * outputs are compared, so that a broken path is never measured.
 *
 * Own flags (taken out before Google Benchmark sees the command line):
 *   --icv_input=FILE      also measure this GB18030 file (repeatable)
 *   --icv_size=BYTES      size of each generated input (default 1 MiB)
 *   --icv_module_dir=DIR  where GB18030@UCS-4BE.so is (default: this build's)
 *   --icv_verify_only     generate and compare the outputs, then stop
 */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if ICV_BENCH_HAVE_ICU
#include <unicode/ucnv.h>
#include <unicode/uversion.h>
#endif

#include "alloc_counter.h"
#include "bench_inputs.h"
#include "icv/icv_module.h"
#include "unicode_bench.h"

namespace {

using bench::Input;

// ---- the module, loaded as a host loads it --------------------------------

struct Module : icv_entry_points {
    // Set by load_module and not closed afterwards, so the entry points stay valid until the
    // process ends.
    void *handle = nullptr;
};

// Setup problems end the program with status 2, while converters that disagree end it with status
// 1, so a script can tell the two apart.
Module load_module(const std::string &dir) {
    Module m{};
    std::string path = dir + "/GB18030@UCS-4BE.so";
    m.handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (m.handle == nullptr) {
        std::fprintf(stderr, "icv_bench: cannot load %s: %s\n", path.c_str(), dlerror());
        std::exit(2);
    }
    // open_attr and iconvstr are tested for null separately because the restore-mode and one-shot
    // benchmarks call them without a further check.
    if (!icv_find_entry_points(m.handle, &m) || m.open_attr == nullptr || m.iconvstr == nullptr) {
        std::fprintf(stderr, "icv_bench: %s lacks an entry point\n", path.c_str());
        std::exit(2);
    }
    return m;
}

// ---- one conversion by each path ------------------------------------------

struct Result {
    // Stays false on every error path; written has a meaning only when this is true.
    bool ok = false;
    size_t written = 0;
    size_t calls = 0;  // conversion calls made, flushes not counted
    std::string error;
};

std::string errno_text(const char *what, int e) {
    return std::string(what) + ": " + std::strerror(e);
}

// The whole input in windows of at most `window` bytes (0: one call), then
// a flush, as a streaming host would call: a character cut by the end of a
// window is presented again at the start of the next.
Result module_convert(const Module &m, void *cd, const std::string &in, size_t window, char *out,
                      size_t cap) {
    Result r;
    const char *ip = in.data();
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        size_t res = m.iconv(cd, &ip, &il, &op, &ol);
        // Copied at once, before another library call can overwrite it.
        int e = errno;
        r.calls += 1;
        // Must come before the test below, which compares what is left of the whole input with
        // what is left of this window.
        total -= w - il;
        // A cut character is accepted only when more input follows it. With 10000 bytes left, a
        // window of 4096 and 2 bytes unread, total becomes 5906, which is more than 2, so the loop
        // goes on. If the last 100 bytes leave 1 unread, total is 1 as well, and the input is
        // reported as truncated. The test il < w makes sure that each accepted round moves
        // forward.
        if (res == (size_t)-1 && !(e == EINVAL && window != 0 && il < w && total > il)) {
            r.error = errno_text("_icv_iconv", e);
            return r;
        }
    }
    // The flush writes what the conversion still holds and is not added to calls. Callers run many
    // conversions on one handle, so each must end with it.
    size_t il = 0;
    if (m.iconv(cd, nullptr, &il, &op, &ol) == (size_t)-1) {
        r.error = errno_text("_icv_iconv flush", errno);
        return r;
    }
    r.ok = true;
    r.written = cap - ol;
    return r;
}

// Opens no handle itself. Input left over counts as a failure even when the call reports success,
// since a partly converted string would make the path look faster than it is. On return ol holds
// the unused room, hence cap - ol.
Result module_oneshot(const Module &m, const std::string &in, char *out, size_t cap) {
    Result r;
    size_t il = in.size();
    size_t ol = cap;
    r.calls = 1;
    if (m.iconvstr(in.data(), &il, out, &ol, 0) == (size_t)-1 || il != 0) {
        r.error = errno_text("_icv_iconvstr", errno);
        return r;
    }
    r.ok = true;
    r.written = cap - ol;
    return r;
}

// Verification and timing open the C library's conversion by the same two names, so what was
// checked is what is measured.
const char LIBC_FROM[] = "GB18030";
const char LIBC_TO[] = "UCS-4BE";

// Cuts the input into windows and treats errors just as module_convert does, so the two paths make
// calls of the same shape and their times can be compared.
Result libc_convert(iconv_t cd, const std::string &in, size_t window, char *out, size_t cap) {
    Result r;
    char *ip = const_cast<char *>(in.data());
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        size_t res = iconv(cd, &ip, &il, &op, &ol);
        int e = errno;
        r.calls += 1;
        total -= w - il;
        if (res == (size_t)-1 && !(e == EINVAL && window != 0 && il < w && total > il)) {
            r.error = errno_text("iconv", e);
            return r;
        }
    }
    // Null input returns the descriptor to its initial state, so the next iteration can reuse it.
    iconv(cd, nullptr, nullptr, &op, &ol);
    r.ok = true;
    r.written = cap - ol;
    return r;
}

// iconv(3) has no call that takes the code set names together with the text, so opening and
// closing belong to the cost measured here.
Result libc_oneshot(const std::string &in, char *out, size_t cap) {
    iconv_t cd = iconv_open(LIBC_TO, LIBC_FROM);
    Result r = libc_convert(cd, in, 0, out, cap);
    iconv_close(cd);
    return r;
}

#if ICV_BENCH_HAVE_ICU
constexpr size_t ICU_PIVOT = 1024;  // the size ICU's own ucnv_convert uses

// Owns both converters and the UTF-16 buffer between them. Copying is disabled because two copies
// would close the same converters twice.
struct IcuPair {
    UConverter *from = nullptr;
    UConverter *to = nullptr;
    UChar pivot[ICU_PIVOT];

    // ICU functions return at once when the error code already holds a failure, so one check after
    // the three calls covers them all.
    IcuPair() {
        UErrorCode err = U_ZERO_ERROR;
        from = ucnv_open("gb18030", &err);
        to = ucnv_open("UTF-32BE", &err);
        // Stop at illegal input, as the other two do, instead of substituting.
        ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err)) {
            std::fprintf(stderr, "icv_bench: ICU: %s\n", u_errorName(err));
            std::exit(2);
        }
    }
    ~IcuPair() {
        ucnv_close(from);
        ucnv_close(to);
    }
    IcuPair(const IcuPair &) = delete;
    IcuPair &operator=(const IcuPair &) = delete;
};

// The pair is reused for many conversions. The first true resets both converters, and the second
// says that no input follows, so a character cut at the end is an error. Both pivot pointers start
// at the beginning of the pivot, which marks it as empty.
Result icu_convert(IcuPair &p, const std::string &in, char *out, size_t cap) {
    Result r;
    UErrorCode err = U_ZERO_ERROR;
    const char *s = in.data();
    char *t = out;
    UChar *ps = p.pivot;
    UChar *pt = p.pivot;
    ucnv_convertEx(p.to, p.from, &t, out + cap, &s, in.data() + in.size(), p.pivot, &ps, &pt,
                   p.pivot + ICU_PIVOT, true, true, &err);
    r.calls = 1;
    // Input left unread is a failure even when ICU reports none.
    if (U_FAILURE(err) || s != in.data() + in.size()) {
        r.error = std::string("ucnv_convertEx: ") + u_errorName(err);
        return r;
    }
    r.ok = true;
    r.written = (size_t)(t - out);
    return r;
}

// ucnv_convert looks up and opens both converters by name inside the call, so it is the
// counterpart of the other one-shot paths. It returns the full output length; when that exceeds
// cap it also sets an overflow error, so n is used only if it fits. The sizes are passed as
// int32_t, which is ample for short strings.
Result icu_oneshot(const std::string &in, char *out, size_t cap) {
    Result r;
    UErrorCode err = U_ZERO_ERROR;
    int32_t n =
        ucnv_convert("UTF-32BE", "gb18030", out, (int32_t)cap, in.data(), (int32_t)in.size(), &err);
    r.calls = 1;
    if (U_FAILURE(err)) {
        r.error = std::string("ucnv_convert: ") + u_errorName(err);
        return r;
    }
    r.ok = true;
    r.written = (size_t)n;
    return r;
}
#endif

// ---- output room -----------------------------------------------------------

// At most four output bytes per input byte (one-byte characters).
size_t room_for(const std::string &in) { return 4 * in.size() + 64; }

// Writing to the whole buffer on construction makes the system supply its pages now, so the first
// timed conversion does not pay for the page faults.
struct Buffer {
    std::unique_ptr<char[]> data;
    size_t size;
    explicit Buffer(size_t n) : data(new char[n]), size(n) { std::memset(data.get(), 0, n); }
};

// ---- which codes the converters agree on -----------------------------------

constexpr uint32_t NO_VALUE = 0xFFFFFFFF;

// Accepts only an output of exactly four bytes, that is one code point. A rejected code and one
// that gives several code points both yield NO_VALUE. The bytes are read big-endian: 00 00 4E 00
// becomes 0x4E00. The unsigned view keeps bytes from 0x80 on from being sign-extended.
uint32_t single_value(const Result &r, const char *out) {
    if (!r.ok || r.written != 4) return NO_VALUE;
    const auto *b = reinterpret_cast<const unsigned char *>(out);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

// The private-use area of the BMP; the supplementary private-use planes are not covered.
bool is_private_use(uint32_t u) { return u >= 0xE000 && u <= 0xF8FF; }

// At least four digits, more when needed: 0x41 gives 0041, and NO_VALUE shows as FFFFFFFF.
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// Each byte comes back as four digits, of which the first two are zeros and are cut off: 0x81
// gives 0081, then 81.
std::string hex_bytes(const std::string &s) {
    std::string h;
    for (unsigned char c : s) h += hex(c).substr(2);
    return h;
}

struct Filtered {
    bench::CodeFilter filter;
    // Counts two-byte and four-byte codes together; main prints it with the list of inputs.
    size_t excluded = 0;
};

/*
 * Converts every two-byte code and every BMP four-byte code alone with each
 * converter.  The C library and ICU may follow later editions of GB18030 than
 * the module, which differ from it in a few dozen codes: the 2005 swap of
 * 0xA8BC and 0x8135F437, and the 2022 moves of former private-use characters
 * to their standard code points, after which the four-byte codes those
 * characters had are no longer valid.  So a disagreement is explained when
 * one side gives a private-use code point, or when one side rejects a
 * four-byte code whose value it gives to a two-byte code.  Such codes are
 * left out of the inputs; any other disagreement means a broken converter
 * and stops the program.
 */
Filtered agreed_codes(const Module &m) {
    Filtered f;
    void *cd = m.open();
    iconv_t lc = iconv_open(LIBC_TO, LIBC_FROM);
#if ICV_BENCH_HAVE_ICU
    IcuPair icu;
#endif
    // One buffer serves all converters, because single_value reads each result before the next
    // conversion overwrites it.
    char out[64];
    struct Values {
        uint32_t ours, libc, icu;
    };
    auto convert = [&](const std::string &code) {
        Values v;
        v.ours = single_value(module_convert(m, cd, code, 0, out, sizeof out), out);
        v.libc = single_value(libc_convert(lc, code, 0, out, sizeof out), out);
        // Without ICU its column repeats the C library's value, so the comparisons below need no
        // separate case.
        v.icu = v.libc;
#if ICV_BENCH_HAVE_ICU
        v.icu = single_value(icu_convert(icu, code, out, sizeof out), out);
#endif
        return v;
    };
    // All values are gathered before any is judged: a four-byte code that a converter rejects can
    // be explained only by looking through everything it gives to two-byte codes.
    std::vector<Values> two(bench::TWO_BYTE_CODES), four(bench::FOUR_BYTE_CODES);
    for (uint32_t i = 0; i < bench::TWO_BYTE_CODES; ++i) two[i] = convert(bench::two_byte_code(i));
    for (uint32_t k = 0; k < bench::FOUR_BYTE_CODES; ++k)
        four[k] = convert(bench::four_byte_code(k));
    std::set<uint32_t> libc_two, icu_two;  // values given to two-byte codes
    for (const Values &v : two) {
        libc_two.insert(v.libc);
        icu_two.insert(v.icu);
    }

    size_t unexpected = 0;
    // ok is a proxy for one bit of the filter, so assigning to it changes the filter even though
    // it is passed by value.
    auto judge = [&](const std::string &code, const Values &v, bool four_byte,
                     std::vector<bool>::reference ok) {
        // A code that every converter rejects is equal on all sides but still excluded, since the
        // inputs must hold only valid characters.
        if (v.ours == v.libc && v.ours == v.icu && v.ours != NO_VALUE) return;
        ok = false;
        f.excluded += 1;
        // Applies the rules above to one peer. If 0xA8BC is U+E7C7 on one side and U+1E3F on the
        // other, the private-use value explains it. If the peer rejects a four-byte code, its own
        // two-byte table must hold our value. A code that only the module rejects has no
        // explanation.
        auto explained = [&](uint32_t theirs, const std::set<uint32_t> &their_two) {
            if (theirs == v.ours) return true;
            if (v.ours == NO_VALUE) return false;
            if (theirs == NO_VALUE) return four_byte && their_two.count(v.ours) != 0;
            return is_private_use(v.ours) || is_private_use(theirs);
        };
        // The counter rises for each unexplained code, but only the first 20 are printed, so a
        // badly broken converter does not flood the terminal. The order of the tests matters: the
        // increment is reached only when an explanation is lacking.
        if ((!explained(v.libc, libc_two) || !explained(v.icu, icu_two)) && unexpected++ < 20)
            std::fprintf(stderr, "icv_bench: %s: module U+%s, C library U+%s, ICU U+%s\n",
                         hex_bytes(code).c_str(), hex(v.ours).c_str(), hex(v.libc).c_str(),
                         hex(v.icu).c_str());
    };
    for (uint32_t i = 0; i < bench::TWO_BYTE_CODES; ++i)
        judge(bench::two_byte_code(i), two[i], false, f.filter.two_byte_ok[i]);
    for (uint32_t k = 0; k < bench::FOUR_BYTE_CODES; ++k)
        judge(bench::four_byte_code(k), four[k], true, f.filter.four_byte_ok[k]);
    iconv_close(lc);
    m.close(cd);
    if (unexpected != 0) {
        std::fprintf(stderr, "icv_bench: %zu codes convert differently; not benchmarking\n",
                     unexpected);
        std::exit(1);
    }
    return f;
}

// ---- start-up verification -------------------------------------------------

struct Verifier {
    // Collects failures instead of stopping at the first, so one run lists every path that
    // differs.
    bool failed = false;

    // Compares one path's result with the reference and prints at most one message. The lengths
    // are compared before the bytes, so memcmp reads no further than both outputs reach. Problems
    // that are not fatal are printed as notes and leave failed alone.
    void same(const std::string &what, const Result &r, const char *out, const Result &ref,
              const char *ref_out, bool fatal = true) {
        std::string problem;
        if (!r.ok)
            problem = r.error;
        else if (r.written != ref.written || std::memcmp(out, ref_out, r.written) != 0) {
            // Finds the first differing byte for the message. When one output is the beginning of
            // the other, this is the length of the shorter one.
            size_t n = std::min(r.written, ref.written), i = 0;
            while (i < n && out[i] == ref_out[i]) ++i;
            problem = "output differs at byte " + std::to_string(i) + " (" +
                      std::to_string(r.written) + " vs " + std::to_string(ref.written) + " bytes)";
        }
        if (problem.empty()) return;
        std::fprintf(stderr, "icv_bench: %s%s: %s\n", fatal ? "" : "note: ", what.c_str(),
                     problem.c_str());
        if (fatal) failed = true;
    }
};

// The first `generated` entries of inputs come from the generators and must convert on every path;
// the ones after them were read from files. Each path is compared with the module's output from a
// single call.
void verify(const Module &m, const std::vector<Input> &inputs, size_t generated,
            const std::vector<std::string> &short_strings) {
    Verifier v;
    iconv_t lc = iconv_open(LIBC_TO, LIBC_FROM);
#if ICV_BENCH_HAVE_ICU
    IcuPair icu;
#endif
    for (size_t n = 0; n < inputs.size(); ++n) {
        const Input &in = inputs[n];
        const bool fatal = n < generated;  // a file may hold anything
        Buffer ref(room_for(in.bytes)), out(room_for(in.bytes));
        void *cd = m.open();
        // The reference for this input. It stays in its own buffer while all other paths write to
        // out in turn.
        Result r0 = module_convert(m, cd, in.bytes, 0, ref.data.get(), ref.size);
        // Without a reference there is nothing to compare with, so the input is left after closing
        // the handle.
        if (!r0.ok) {
            std::fprintf(stderr, "icv_bench: module on %s: %s\n", in.name.c_str(),
                         r0.error.c_str());
            if (fatal) v.failed = true;
            m.close(cd);
            continue;
        }
        // The same two window sizes that register_call_shapes measures.
        for (size_t window : {4096, 65536}) {
            Result r = module_convert(m, cd, in.bytes, window, out.data.get(), out.size);
            v.same("module in " + std::to_string(window) + "-byte calls on " + in.name, r,
                   out.data.get(), r0, ref.data.get(), fatal);
        }
        m.close(cd);
        // The flag should matter only for illegal bytes, so on input the plain mode accepts the
        // output must be the same.
        cd = m.open_attr(FLAG_RESTORE_ILLEGAL_HEX, nullptr);
        v.same("module in restore mode on " + in.name,
               module_convert(m, cd, in.bytes, 0, out.data.get(), out.size), out.data.get(), r0,
               ref.data.get(), fatal);
        m.close(cd);
        v.same("C library on " + in.name, libc_convert(lc, in.bytes, 0, out.data.get(), out.size),
               out.data.get(), r0, ref.data.get(), fatal);
#if ICV_BENCH_HAVE_ICU
        v.same("ICU on " + in.name, icu_convert(icu, in.bytes, out.data.get(), out.size),
               out.data.get(), r0, ref.data.get(), fatal);
#endif
    }
    // Checks the one-shot paths, which the loop above does not touch. Here any difference is
    // fatal, since all strings are generated from the agreed codes.
    for (const std::string &s : short_strings) {
        Buffer ref(room_for(s)), out(room_for(s));
        void *cd = m.open();
        Result r0 = module_convert(m, cd, s, 0, ref.data.get(), ref.size);
        m.close(cd);
        v.same("_icv_iconvstr on a short string", module_oneshot(m, s, out.data.get(), out.size),
               out.data.get(), r0, ref.data.get());
        v.same("C library one-shot on a short string", libc_oneshot(s, out.data.get(), out.size),
               out.data.get(), r0, ref.data.get());
#if ICV_BENCH_HAVE_ICU
        v.same("ICU one-shot on a short string", icu_oneshot(s, out.data.get(), out.size),
               out.data.get(), r0, ref.data.get());
#endif
    }
    iconv_close(lc);
    if (v.failed) {
        std::fprintf(stderr, "icv_bench: the converters disagree; not benchmarking\n");
        std::exit(1);
    }
}

// ---- the timed loops -------------------------------------------------------

/*
 * Runs `convert` (which returns a Result) once per iteration and reports
 * input bytes per second and the heap allocations per conversion call.
 */
template <class F>
void run_conversions(benchmark::State &state, size_t bytes_per_iteration, F convert) {
    // The counter covers the whole process, so only the difference across the loop is used.
    // Callers open their handles before this point, which keeps the allocations made by opening
    // out of the figure.
    uint64_t allocs_before = bench_alloc_count();
    uint64_t calls = 0;
    for (auto _ : state) {
        Result r = convert();
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            // After SkipWithError the loop must be left by hand.
            break;
        }
        calls += r.calls;
        // Makes the compiler treat the output as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    uint64_t allocs = bench_alloc_count() - allocs_before;
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes_per_iteration));
    // The memcpy path leaves calls at zero, and its counter is then 0 instead of a division by
    // zero.
    state.counters["allocs/call"] = calls ? (double)allocs / (double)calls : 0.0;
}

// The lambdas run only later, from RunSpecifiedBenchmarks, so they copy pointers to the module and
// the input bytes. Both must stay where they are until then: main finishes the list of inputs
// before it registers anything.
void register_throughput(const Module &m, const Input &in) {
    const std::string *bytes = &in.bytes;
    const size_t n = in.bytes.size();
    // Shared by the benchmarks of this input, which write to it one after another; the last lambda
    // to go frees it.
    auto out = std::make_shared<Buffer>(room_for(in.bytes));
    const Module *mp = &m;

    benchmark::RegisterBenchmark(("module/" + in.name).c_str(), [=](benchmark::State &state) {
        // Opened outside the timed loop, so the figure holds conversion only.
        void *cd = mp->open();
        run_conversions(state, n, [&] {
            return module_convert(*mp, cd, *bytes, 0, out->data.get(), out->size);
        });
        mp->close(cd);
    });
    benchmark::RegisterBenchmark(("libc_iconv/" + in.name).c_str(), [=](benchmark::State &state) {
        iconv_t cd = iconv_open(LIBC_TO, LIBC_FROM);
        run_conversions(state, n,
                        [&] { return libc_convert(cd, *bytes, 0, out->data.get(), out->size); });
        iconv_close(cd);
    });
#if ICV_BENCH_HAVE_ICU
    benchmark::RegisterBenchmark(("icu/" + in.name).c_str(), [=](benchmark::State &state) {
        IcuPair icu;
        run_conversions(state, n,
                        [&] { return icu_convert(icu, *bytes, out->data.get(), out->size); });
    });
#endif
    // Moves n bytes in and n bytes out, while the converters write up to four times as much as
    // they read. It is a yardstick for memory speed, not a limit for them.
    benchmark::RegisterBenchmark(("memcpy/" + in.name).c_str(), [=](benchmark::State &state) {
        run_conversions(state, n, [&] {
            std::memcpy(out->data.get(), bytes->data(), n);
            Result r;
            r.ok = true;
            r.written = n;
            return r;
        });
    });
}

// Measures one input in restore mode and in windows. The plain single call they are compared with
// comes from register_throughput. The names built here are looked up by SummaryReporter, so both
// places must change together.
void register_call_shapes(const Module &m, const Input &in) {
    const std::string *bytes = &in.bytes;
    const size_t n = in.bytes.size();
    auto out = std::make_shared<Buffer>(room_for(in.bytes));
    const Module *mp = &m;

    benchmark::RegisterBenchmark(
        ("module_restore/" + in.name).c_str(), [=](benchmark::State &state) {
            void *cd = mp->open_attr(FLAG_RESTORE_ILLEGAL_HEX, nullptr);
            run_conversions(state, n, [&] {
                return module_convert(*mp, cd, *bytes, 0, out->data.get(), out->size);
            });
            mp->close(cd);
        });
    for (size_t window : {4096, 65536}) {
        // 4096 gives 4KiB and 65536 gives 64KiB, the spellings the summary asks for.
        std::string size = std::to_string(window / 1024) + "KiB";
        benchmark::RegisterBenchmark(
            ("module_" + size + "_calls/" + in.name).c_str(), [=](benchmark::State &state) {
                void *cd = mp->open();
                run_conversions(state, n, [&] {
                    return module_convert(*mp, cd, *bytes, window, out->data.get(), out->size);
                });
                mp->close(cd);
            });
        benchmark::RegisterBenchmark(
            ("libc_iconv_" + size + "_calls/" + in.name).c_str(), [=](benchmark::State &state) {
                iconv_t cd = iconv_open(LIBC_TO, LIBC_FROM);
                run_conversions(state, n, [&] {
                    return libc_convert(cd, *bytes, window, out->data.get(), out->size);
                });
                iconv_close(cd);
            });
    }
}

/*
 * Several paths on the same input in turn within each iteration, each timed
 * on its own: their ratios are taken over the same stretch of time, so they
 * hold up on a machine whose speed drifts while the run goes on.  Each path
 * converts once untimed before its timed conversion, so that it runs with
 * its own tables in the caches, as it does when it runs alone.  Reports each
 * path's MB/s as a counter named after it.
 */
void run_paired(benchmark::State &state, size_t bytes,
                const std::vector<std::pair<std::string, std::function<Result()>>> &paths) {
    // One running total per path, in the order of paths. The time Google Benchmark itself shows
    // for such a benchmark covers all paths together, including the untimed conversions.
    std::vector<double> seconds(paths.size(), 0.0);
    for (auto _ : state) {
        for (size_t k = 0; k < paths.size(); ++k) {
            (void)paths[k].second();
            // The clock starts after the warm-up conversion and is read again before the result is
            // checked, so neither is part of the time.
            auto start = std::chrono::steady_clock::now();
            Result r = paths[k].second();
            seconds[k] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!r.ok) {
                state.SkipWithError(r.error.c_str());
                return;
            }
            benchmark::ClobberMemory();
        }
    }
    // Each path handled the whole input once per iteration under the clock. 100 iterations of
    // 1048576 bytes in 0.05 s give 104857600 / 0.05 / 1e6, about 2097 MB/s.
    for (size_t k = 0; k < paths.size(); ++k)
        state.counters[paths[k].first] =
            seconds[k] > 0 ? (double)state.iterations() * (double)bytes / seconds[k] / 1e6 : 0.0;
}

// Registers one paired benchmark of all converters and, if call_shapes is set, a second one that
// compares ways of calling the module. As in register_throughput, the module and the input must
// stay in place until the benchmarks have run.
void register_paired(const Module &m, const Input &in, bool call_shapes) {
    const std::string *bytes = &in.bytes;
    const size_t n = in.bytes.size();
    auto out = std::make_shared<Buffer>(room_for(in.bytes));
    const Module *mp = &m;
    benchmark::RegisterBenchmark(("paired/" + in.name).c_str(), [=](benchmark::State &state) {
        void *cd = mp->open();
        iconv_t lc = iconv_open(LIBC_TO, LIBC_FROM);
#if ICV_BENCH_HAVE_ICU
        IcuPair icu;
#endif
        // The names become counters, which the summary finds as for example paired/mixed:libc. The
        // inner lambdas refer to the handles by reference, so these are closed only after
        // run_paired has returned.
        run_paired(state, n, {
            {"module",
             [&] { return module_convert(*mp, cd, *bytes, 0, out->data.get(), out->size); }},
                {"libc", [&] { return libc_convert(lc, *bytes, 0, out->data.get(), out->size); }},
#if ICV_BENCH_HAVE_ICU
                {"icu", [&] { return icu_convert(icu, *bytes, out->data.get(), out->size); }},
#endif
        });
        iconv_close(lc);
        mp->close(cd);
    });
    if (!call_shapes) return;
    benchmark::RegisterBenchmark(("paired_calls/" + in.name).c_str(), [=](benchmark::State &state) {
        void *cd = mp->open();
        // A second handle for restore mode, open beside the plain one, so that the paths can
        // alternate without opening anything while the clock runs.
        void *rd = mp->open_attr(FLAG_RESTORE_ILLEGAL_HEX, nullptr);
        run_paired(
            state, n,
            {{"one_call",
              [&] { return module_convert(*mp, cd, *bytes, 0, out->data.get(), out->size); }},
             {"restore",
              [&] { return module_convert(*mp, rd, *bytes, 0, out->data.get(), out->size); }},
             {"calls_4KiB",
              [&] { return module_convert(*mp, cd, *bytes, 4096, out->data.get(), out->size); }}});
        mp->close(rd);
        mp->close(cd);
    });
}

// One string per iteration, taken in turn; bytes per second over all of them.
template <class F>
void run_short_strings(benchmark::State &state, const std::vector<std::string> &strings,
                       F convert) {
    // Room for strings of up to 256 one-byte characters at four bytes each. generate_short_strings
    // stops at 200 bytes, which needs at most 800. Allocated before the counter is read, so it
    // does not show up in the allocations.
    Buffer out(4 * 256);
    size_t next = 0;
    uint64_t bytes = 0;
    uint64_t allocs_before = bench_alloc_count();
    for (auto _ : state) {
        const std::string &s = strings[next];
        // Wraps around at the end; the list must not be empty.
        next = next + 1 == strings.size() ? 0 : next + 1;
        Result r = convert(s, out.data.get(), out.size);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        // The strings differ in length, so the bytes are added up one by one instead of being
        // multiplied by the iterations.
        bytes += s.size();
        benchmark::ClobberMemory();
    }
    uint64_t allocs = bench_alloc_count() - allocs_before;
    state.SetBytesProcessed((int64_t)bytes);
    // Each iteration makes one call, so the iterations serve as the number of calls.
    state.counters["allocs/call"] =
        state.iterations() ? (double)allocs / (double)state.iterations() : 0.0;
}

// Keeps only pointers to the module and the strings, which main holds in static storage.
void register_short_strings(const Module &m, const std::vector<std::string> &strings) {
    const std::vector<std::string> *s = &strings;
    const Module *mp = &m;
    benchmark::RegisterBenchmark("module_iconvstr/short", [=](benchmark::State &state) {
        run_short_strings(state, *s, [&](const std::string &in, char *out, size_t cap) {
            return module_oneshot(*mp, in, out, cap);
        });
    });
    benchmark::RegisterBenchmark("libc_iconv_oneshot/short", [=](benchmark::State &state) {
        run_short_strings(state, *s, libc_oneshot);
    });
#if ICV_BENCH_HAVE_ICU
    benchmark::RegisterBenchmark("icu_oneshot/short", [=](benchmark::State &state) {
        run_short_strings(state, *s, icu_oneshot);
    });
#endif
}

// For operations without input bytes. No byte rate is set, so the summary shows these benchmarks
// by their time in nanoseconds.
template <class F>
void run_calls(benchmark::State &state, F once) {
    uint64_t allocs_before = bench_alloc_count();
    for (auto _ : state) once();
    uint64_t allocs = bench_alloc_count() - allocs_before;
    state.counters["allocs/call"] =
        state.iterations() ? (double)allocs / (double)state.iterations() : 0.0;
}

void register_open_close(const Module &m) {
    const Module *mp = &m;
    benchmark::RegisterBenchmark("module_open_close", [=](benchmark::State &state) {
        run_calls(state, [&] {
            void *cd = mp->open();
            // Keeps the compiler from treating the handle as unused.
            benchmark::DoNotOptimize(cd);
            mp->close(cd);
        });
    });
    // What every open spends on looking for the transliteration library.
    benchmark::RegisterBenchmark("dlopen_translit_lib", [](benchmark::State &state) {
        run_calls(state, [] {
            void *h = dlopen(GENERIC_TRANSLIT_LIB_PATH, RTLD_LAZY);
            benchmark::DoNotOptimize(h);
            // A library that was found is released again, so the next iteration does not merely
            // raise the count of one already loaded.
            if (h != nullptr) dlclose(h);
        });
    });
    benchmark::RegisterBenchmark("libc_iconv_open_close", [](benchmark::State &state) {
        run_calls(state, [] {
            iconv_t cd = iconv_open(LIBC_TO, LIBC_FROM);
            benchmark::DoNotOptimize(cd);
            iconv_close(cd);
        });
    });
#if ICV_BENCH_HAVE_ICU
    benchmark::RegisterBenchmark("icu_open_close", [](benchmark::State &state) {
        run_calls(state, [] {
            // The constructor opens both converters, and the destructor closes them at the end of
            // each iteration, inside the timed part.
            IcuPair p;
            benchmark::DoNotOptimize(p.from);
        });
    });
#endif
}

// ---- the summary after the run --------------------------------------------

std::string cpu_model() {
    // Takes the text after the colon and the space behind it on the first "model name" line. Where
    // the file is absent or has no such line the result is "unknown".
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

// Prints the usual console report and also keeps the main figures of each benchmark by name.
// ReportRuns fills the map as results arrive, and Finalize builds all tables from it at the end.
// Benchmarks left out by a filter are absent from the map, and the tables skip them or show a
// dash.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter(const std::vector<Input> &inputs, size_t short_count)
        : inputs_(inputs), short_count_(short_count) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A failed benchmark leaves no entry and so counts as not run.
            if (run.error_occurred) continue;
            bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            // The function name has no suffix for repetitions or aggregates, so single runs and
            // their median share one entry.
            Figures &f = figures_[run.run_name.function_name];
            // A stored median is not replaced by a single run. Without repetitions the latest
            // single run is kept.
            if (f.from_median && !aggregate) continue;
            f.from_median = aggregate;
            auto bps = run.counters.find("bytes_per_second");
            f.mb_per_s = bps == run.counters.end() ? 0 : bps->second.value / 1e6;
            auto allocs = run.counters.find("allocs/call");
            f.allocs = allocs == run.counters.end() ? 0 : allocs->second.value;
            // The adjusted time is per iteration in the benchmark's own unit. 2.5 microseconds
            // become 2.5 * 1e9 / 1e6 = 2500 ns.
            f.ns = run.GetAdjustedRealTime() * 1e9 / unit_per_second(run.time_unit);
            f.present = true;
            /* The paired benchmarks' counters: one path's MB/s each. */
            for (const auto &[counter, value] : run.counters) {
                // These two were stored above. What remains are the paths of the paired
                // benchmarks, each of which gets its own entry under "benchmark:path".
                if (counter == "bytes_per_second" || counter == "allocs/call") continue;
                Figures &c = figures_[run.run_name.function_name + ":" + counter];
                c.present = true;
                c.from_median = aggregate;
                c.mb_per_s = value.value;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream &o = GetOutputStream();
        o << "\nSummary (MB/s = 10^6 input bytes per second; medians when repeated)\n";
        o << "CPU: " << cpu_model() << "; compiler: g++ " << __VERSION__
          << "; module flags: " << ICV_BENCH_BUILD_FLAGS << "; glibc " << gnu_get_libc_version();
#if ICV_BENCH_HAVE_ICU
        o << "; ICU " << U_ICU_VERSION;
#endif
        o << "\n\n| input | bytes | module | C iconv | ICU | memcpy | x C iconv | x ICU |\n"
             "|---|---:|---:|---:|---:|---:|---:|---:|\n";
        for (const Input &in : inputs_) {
            // An absent name gives an empty entry, not an error, so a build without ICU gets
            // dashes in its column.
            const Figures &m = get("module/" + in.name), &c = get("libc_iconv/" + in.name),
                          &i = get("icu/" + in.name), &mc = get("memcpy/" + in.name);
            if (!m.present) continue;
            o << "| " << in.name << " | " << in.bytes.size() << " | " << mbs(m) << " | " << mbs(c)
              << " | " << mbs(i) << " | " << mbs(mc) << " | " << ratio(m, c) << " | " << ratio(m, i)
              << " |\n";
        }
        o << "\n| call shape (input mixed) | MB/s | x one call | C iconv MB/s | x C iconv |\n"
             "|---|---:|---:|---:|---:|\n";
        // The base for the ratios in this table: the same input in one call in plain mode.
        const Figures &one = get("module/mixed");
        // The C library has no restore mode, so an empty entry stands in and its columns show a
        // dash.
        row(o, "one call, restore mode (FLAG_RESTORE_ILLEGAL_HEX)", get("module_restore/mixed"),
            one, Figures{});
        for (const char *size : {"4KiB", "64KiB"})
            row(o, std::string(size) + " calls",
                get(std::string("module_") + size + "_calls/mixed"), one,
                get(std::string("libc_iconv_") + size + "_calls/mixed"));

        o << "\n| one-shot, " << short_count_
          << " strings of 20-200 bytes | ns/call | MB/s |\n|---|---:|---:|\n";
        for (const char *name :
             {"module_iconvstr/short", "libc_iconv_oneshot/short", "icu_oneshot/short"})
            if (get(name).present)
                o << "| " << name << " | " << fixed(get(name).ns, 0) << " | " << mbs(get(name))
                  << " |\n";

        const Figures &oc = get("module_open_close"), &dl = get("dlopen_translit_lib");
        o << "\n| open + close | ns |\n|---|---:|\n";
        for (const char *name : {"module_open_close", "dlopen_translit_lib",
                                 "libc_iconv_open_close", "icu_open_close"})
            if (get(name).present) o << "| " << name << " | " << fixed(get(name).ns, 0) << " |\n";
        if (oc.present && dl.present)
            o << "\nThe failed dlopen of " << GENERIC_TRANSLIT_LIB_PATH << " is "
              << fixed(100 * dl.ns / oc.ns, 0) << " % of module open + close.\n";

        // The highest figure counts, not the average, because the target is zero allocations in
        // every one of these benchmarks.
        double worst = 0;
        for (const auto &[name, f] : figures_)
            if (is_iconv_call_benchmark(name)) worst = std::max(worst, f.allocs);
        o << "Heap allocations per _icv_iconv call (worst benchmark): " << worst << "\n";

        o << "\nPaired: the paths in turn within each iteration, so that their ratios\n"
             "come from the same stretch of time\n\n"
             "| input | module | C iconv | ICU | x C iconv | x ICU |\n"
             "|---|---:|---:|---:|---:|---:|\n";
        for (const Input &in : inputs_) {
            // The colon joins the benchmark's name to the counter's, just as ReportRuns built the
            // keys.
            const std::string p = "paired/" + in.name + ":";
            const Figures &m = get(p + "module"), &c = get(p + "libc"), &i = get(p + "icu");
            if (!m.present) continue;
            o << "| " << in.name << " | " << mbs(m) << " | " << mbs(c) << " | " << mbs(i) << " | "
              << ratio(m, c) << " | " << ratio(m, i) << " |\n";
        }
        const std::string pc = "paired_calls/mixed:";
        if (get(pc + "one_call").present)
            o << "\n| mixed | one call | restore mode | x one call | 4 KiB calls | x one call |\n"
                 "|---|---:|---:|---:|---:|---:|\n| mixed | "
              << mbs(get(pc + "one_call")) << " | " << mbs(get(pc + "restore")) << " | "
              << ratio(get(pc + "restore"), get(pc + "one_call")) << " | "
              << mbs(get(pc + "calls_4KiB")) << " | "
              << ratio(get(pc + "calls_4KiB"), get(pc + "one_call")) << " |\n";

        /* Targets from the paired figures when they were run. */
        auto pick = [&](const std::string &paired, const std::string &alone) -> const Figures & {
            // The choice is made for each figure by itself, so a run with only the separate
            // benchmarks still gets its targets judged.
            return get(paired).present ? get(paired) : get(alone);
        };
        o << "\nTargets:\n";
        for (const char *in : {"mixed", "prose"}) {
            const std::string p = std::string("paired/") + in + ":";
            const Figures &m = pick(p + "module", std::string("module/") + in);
            target(o, std::string(in) + ": module >= 1.5 x C iconv", m,
                   pick(p + "libc", std::string("libc_iconv/") + in), 1.5);
            target(o, std::string(in) + ": module >= 3 x ICU", m,
                   pick(p + "icu", std::string("icu/") + in), 3);
        }
        // A made-up entry of 2000 MB/s lets an absolute target go through the same comparison as
        // the relative ones: 3000 MB/s against it is a ratio of 1.5, at least 1, so the target is
        // met. The last argument prints the speed instead of that ratio.
        Figures two_gb;
        two_gb.present = true;
        two_gb.mb_per_s = 2000;
        target(o, "ascii: module >= 2 GB/s", pick("paired/ascii:module", "module/ascii"), two_gb, 1,
               true);
        const Figures &one_call = pick(pc + "one_call", "module/mixed");
        target(o, "mixed: restore mode >= 0.5 x plain",
               pick(pc + "restore", "module_restore/mixed"), one_call, 0.5);
        target(o, "mixed: 4 KiB calls >= 0.9 x one call",
               pick(pc + "calls_4KiB", "module_4KiB_calls/mixed"), one_call, 0.9);
        o << "  " << (worst == 0 ? "met    " : "MISSED ")
          << " zero heap allocations per _icv_iconv call\n";
    }

private:
    struct Figures {
        // Tells a benchmark that did not run from one whose figures are zero.
        bool present = false;
        bool from_median = false;
        double mb_per_s = 0;
        double ns = 0;
        double allocs = 0;
    };

    // The module benchmarks that time _icv_iconv calls on an open conversion.
    static bool is_iconv_call_benchmark(const std::string &name) {
        // rfind with position 0 tests for a prefix. The "KiB_calls/" part keeps out
        // module_iconvstr and module_open_close, which also begin with "module_" but time
        // something else.
        return name.rfind("module/", 0) == 0 || name.rfind("module_restore/", 0) == 0 ||
               (name.rfind("module_", 0) == 0 && name.find("KiB_calls/") != std::string::npos);
    }
    static double unit_per_second(benchmark::TimeUnit u) {
        // How many of the unit make a second, used as a divisor to turn times into nanoseconds.
        switch (u) {
        case benchmark::kNanosecond: return 1e9;
        case benchmark::kMicrosecond: return 1e6;
        case benchmark::kMillisecond: return 1e3;
        case benchmark::kSecond: return 1;
        }
        return 1e9;
    }
    const Figures &get(const std::string &name) const {
        // One shared empty entry for all absent names, so that a reference can be returned in
        // either case. The map keeps its elements in place, so references to them stay valid while
        // the tables are printed.
        static const Figures none;
        auto it = figures_.find(name);
        return it == figures_.end() ? none : it->second;
    }
    static std::string fixed(double v, int digits) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", digits, v);
        return buf;
    }
    static std::string mbs(const Figures &f) { return f.present ? fixed(f.mb_per_s, 0) : "-"; }
    static std::string ratio(const Figures &a, const Figures &b) {
        // A dash when either side is absent or the divisor is zero, as for benchmarks that report
        // no byte rate.
        return a.present && b.present && b.mb_per_s > 0 ? fixed(a.mb_per_s / b.mb_per_s, 2) : "-";
    }
    static void row(std::ostream &o, const std::string &what, const Figures &f, const Figures &one,
                    const Figures &libc) {
        if (!f.present) return;
        o << "| " << what << " | " << mbs(f) << " | " << ratio(f, one) << " | " << mbs(libc)
          << " | " << ratio(f, libc) << " |\n";
    }
    static void target(std::ostream &o, const std::string &what, const Figures &a, const Figures &b,
                       double at_least, bool absolute = false) {
        // A target whose benchmarks were filtered out is listed as not run instead of as missed.
        if (!a.present || !b.present) {
            o << "  (not run) " << what << "\n";
            return;
        }
        double r = a.mb_per_s / b.mb_per_s;
        o << "  " << (r >= at_least ? "met    " : "MISSED ") << " " << what << ": "
          << (absolute ? fixed(a.mb_per_s, 0) + " MB/s" : fixed(r, 2)) << "\n";
    }

    // A reference: the list must outlive the reporter and hold the same inputs the benchmarks were
    // registered for.
    const std::vector<Input> &inputs_;
    size_t short_count_;
    std::map<std::string, Figures> figures_;
};

// ---- command line ----------------------------------------------------------

struct Options {
    std::vector<std::string> files;
    size_t size = 1 << 20;
    std::string module_dir = ICV_MODULE_DIR;
    bool verify_only = false;
};

// Takes the --icv_ flags out of argv.
Options parse_own_flags(int *argc, char **argv) {
    Options o;
    // The program name stays in place. Arguments to keep move forward in the same array, and since
    // kept is at most i, none is overwritten before it was read. From a program name,
    // --icv_size=4096 and one other flag, argc becomes 2.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string a = argv[i];
        // Returns the text behind the flag, or null when the argument does not start with it. The
        // result points into argv, which lasts as long as the program, and not into the local copy
        // a.
        auto value = [&](const char *flag) -> const char * {
            size_t n = std::strlen(flag);
            return a.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
        };
        // Files add up, while for the size and the directory the last flag wins. The size is read
        // with base 0, so 0x10000 means 65536 as well.
        if (const char *v = value("--icv_input="))
            o.files.push_back(v);
        else if (const char *v2 = value("--icv_size="))
            o.size = std::strtoull(v2, nullptr, 0);
        else if (const char *v3 = value("--icv_module_dir="))
            o.module_dir = v3;
        else if (a == "--icv_verify_only")
            o.verify_only = true;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    // Restores the rule that argv ends with a null pointer. The index is at most the original
    // argc, so it stays inside the array.
    argv[kept] = nullptr;
    return o;
}

// Reads the bytes unchanged, hence the binary mode. The character counts stay zero, and the
// description is just the path.
Input read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "icv_bench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::ostringstream s;
    s << f.rdbuf();
    Input in;
    // Only the last part of the path goes into the name. Without a slash find_last_of returns
    // npos, and adding 1 wraps to 0, which takes the whole path.
    in.name = "file:" + path.substr(path.find_last_of('/') + 1);
    in.what = path;
    in.bytes = s.str();
    return in;
}

}  // namespace

int main(int argc, char **argv) {
    // Must come before Initialize, and the check for unrecognized arguments after it: each step
    // removes its own flags, and what is left is an error.
    Options opt = parse_own_flags(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    static const Module m = load_module(opt.module_dir);
    // The filter must exist before any text is generated, since the inputs may use only codes on
    // which the converters agree.
    Filtered agreed = agreed_codes(m);
    static std::vector<Input> inputs = bench::generate_inputs(agreed.filter, opt.size);
    // Taken before the files are appended, because it marks where the generated inputs end.
    const size_t generated = inputs.size();
    // The last change to the list. The benchmarks registered below keep pointers into its
    // elements, which a later push_back could move.
    for (const std::string &path : opt.files) inputs.push_back(read_file(path));
    static const std::vector<std::string> short_strings =
        bench::generate_short_strings(agreed.filter, 512);

    // Ends the program if a generated input differs on any path, so nothing below runs on wrong
    // output.
    verify(m, inputs, generated, short_strings);
    std::fprintf(stderr,
                 "Inputs (%zu codes on which the converters follow different editions left "
                 "out; outputs of all paths checked equal):\n",
                 agreed.excluded);
    for (const Input &in : inputs)
        std::fprintf(stderr, "  %-10s %8zu bytes  %s\n", in.name.c_str(), in.bytes.size(),
                     in.what.c_str());

    if (opt.verify_only) return 0;

    for (const Input &in : inputs) register_throughput(m, in);
    register_call_shapes(m, inputs[0]);
    // Only generated inputs are paired here, and only the first, "mixed", also gets the comparison
    // of call shapes.
    for (size_t n = 0; n < generated; ++n) register_paired(m, inputs[n], n == 0);
    register_short_strings(m, short_strings);
    register_open_close(m);
    bench::register_utf8_paired(opt.module_dir, inputs);

    // Created after the list is complete; it takes its table rows from the same inputs, in the
    // same order.
    SummaryReporter reporter(inputs, short_strings.size());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
