// SPDX-License-Identifier: MIT
#include "bench/paired_rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The order of round r: forwards, then backwards, so that no path always
// runs right after the same other one.
size_t nth(size_t k, size_t n, int round) { return round % 2 ? n - 1 - k : k; }

}  // namespace

void die(const std::string &what) {
    std::fprintf(stderr, "icv_speed_targets: %s\n", what.c_str());
    std::exit(1);
}

// Results are indexed by the path's place in the input, not by its turn in a round, so entry r of
// two series belongs to the same round, as ratios() needs.
std::vector<std::vector<double>> run_paired(const std::vector<Path> &paths, const Timing &t) {
    std::vector<int> reps;
    for (const Path &p : paths) {
        // This first run checks for failure and warms up, so that the second, timed one gives a
        // fair estimate for the repeat count.
        if (p.run() < 0) die(p.name + " failed");
        const auto t0 = Clock::now();
        (void)p.run();
        // With a 0.02 s sample, a 3 ms run gives 6 repeats and a 50 ms run gives 1. The 1e-9 floor
        // avoids dividing by zero when the clock has not advanced.
        reps.push_back(std::max(1, (int)(t.sample_seconds / std::max(seconds_since(t0), 1e-9))));
    }
    std::vector<std::vector<double>> mbs(paths.size());
    for (int r = 0; r < t.rounds; ++r)
        for (size_t i = 0; i < paths.size(); ++i) {
            const size_t k = nth(i, paths.size(), r);
            (void)paths[k].run();
            const auto t0 = Clock::now();
            for (int n = 0; n < reps[k]; ++n)
                if (paths[k].run() < 0) die(paths[k].name + " failed");
            mbs[k].push_back(paths[k].bytes * reps[k] / seconds_since(t0) / 1e6);
        }
    return mbs;
}

std::vector<std::vector<double>> per_call_ns(const std::vector<std::function<void()>> &fs,
                                             const Timing &t) {
    std::vector<size_t> calls;
    for (const auto &f : fs) {
        f();
        const auto t0 = Clock::now();
        size_t n = 0;
        // Counts calls for a quarter of a sample, then scales by four: 1000 calls become 4000. A
        // function slower than that quarter still gets 4 calls per sample.
        while (seconds_since(t0) < t.sample_seconds / 4) {
            f();
            ++n;
        }
        calls.push_back(std::max<size_t>(1, 4 * n));
    }
    std::vector<std::vector<double>> ns(fs.size());
    for (int r = 0; r < t.rounds; ++r)
        for (size_t i = 0; i < fs.size(); ++i) {
            const size_t k = nth(i, fs.size(), r);
            const auto t0 = Clock::now();
            for (size_t n = 0; n < calls[k]; ++n) fs[k]();
            ns[k].push_back(seconds_since(t0) * 1e9 / (double)calls[k]);
        }
    return ns;
}

// Takes a copy, so sorting leaves the caller's round order intact. {3, 1, 2, 10} gives 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Divides round by round and stops at the shorter series.
std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
    return r;
}

// Text beyond 31 characters is cut off.
std::string fixed(double v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

std::string spread(const std::vector<double> &v, int digits) {
    // The lowest and highest values are dereferenced below, which an empty series does not have.
    if (v.empty()) return "-";
    return fixed(median(v), digits) + " (" + fixed(*std::min_element(v.begin(), v.end()), digits) +
           "-" + fixed(*std::max_element(v.begin(), v.end()), digits) + ")";
}

}  // namespace bench
