/* SPDX-License-Identifier: MIT */
/*
 * Paired timing: the paths of one comparison run in turn within every round,
 * so that their ratios come from the same stretch of time on a machine whose
 * speed drifts, and the figures are medians over the rounds with the lowest
 * and highest round beside them.
 */
#ifndef BENCH_PAIRED_ROUNDS_H
#define BENCH_PAIRED_ROUNDS_H

#include <functional>
#include <string>
#include <vector>

namespace bench {

/* One way of doing the same work: run() does it once and returns the bytes it
 * wrote, or -1 on failure; bytes is what a run counts for its speed. */
struct Path {
    std::string name;
    double bytes;
    std::function<long()> run;
};

/* How long one timed sample of a path lasts (it repeats the path as often as
 * that takes), and how many rounds there are. */
struct Timing {
    double sample_seconds = 0.02;
    int rounds = 9;
};

/* 10^6 bytes per second of each path, one value per round.  In each round
 * every path runs once untimed (its own data back in the caches) and then
 * for one sample; the order of the paths is reversed every other round.
 * Stops the program when a run fails. */
std::vector<std::vector<double>> run_paired(const std::vector<Path> &paths, const Timing &t);

/* Nanoseconds per call of each function, paired in the same way. */
std::vector<std::vector<double>> per_call_ns(const std::vector<std::function<void()>> &fs,
                                             const Timing &t);

double median(std::vector<double> v);
std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b);

std::string fixed(double v, int digits);
/* "median (lowest-highest)" of a series. */
std::string spread(const std::vector<double> &v, int digits);

[[noreturn]] void die(const std::string &what);

}  // namespace bench

#endif
