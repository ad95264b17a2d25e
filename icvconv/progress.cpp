// SPDX-License-Identifier: MIT
#include "icvconv/progress.h"

#include <unistd.h>

#include <cstdio>

namespace icvconv {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

std::string human_bytes(double n) {
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    while (n >= 1024 && u < 4) {
        n /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", n, units[u]);
    return buf;
}

}  // namespace

Progress::Progress(bool enabled) : enabled_(enabled), terminal_(isatty(STDERR_FILENO) != 0) {}

void Progress::start(const std::string &name, int64_t size) {
    if (!enabled_) return;
    name_ = name;
    size_ = size;
    done_ = 0;
    started_ = last_drawn_ = Clock::now();
}

void Progress::advance(uint64_t bytes) {
    if (!enabled_) return;
    done_ += bytes;
    if (!terminal_) return;
    auto now = Clock::now();
    if (now - last_drawn_ < kRedrawInterval) return;
    last_drawn_ = now;
    draw(false);
}

void Progress::finish() {
    if (!enabled_) return;
    draw(true);
}

void Progress::interrupt() {
    if (line_open_) std::fputc('\n', stderr);
    line_open_ = false;
}

void Progress::draw(bool final_line) {
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    std::string line = "icvconv: " + name_ + ": " + human_bytes(static_cast<double>(done_));
    // A size of 0 is what /proc files and the like report, whatever they hold;
    // a file that grew while being read has no percentage either.
    if (size_ > 0 && done_ <= static_cast<uint64_t>(size_)) {
        line += " of " + human_bytes(static_cast<double>(size_));
        char pct[16];
        double ratio = static_cast<double>(done_) / static_cast<double>(size_);
        std::snprintf(pct, sizeof pct, " (%.0f%%)", 100.0 * ratio);
        line += pct;
    }
    if (seconds > 0) line += ", " + human_bytes(static_cast<double>(done_) / seconds) + "/s";
    if (terminal_) {
        // Back to the start of the line, and clear what an earlier, longer
        // line left behind.
        std::fprintf(stderr, "\r%s\033[K%s", line.c_str(), final_line ? "\n" : "");
        line_open_ = !final_line;
    } else if (final_line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

}  // namespace icvconv
