/* SPDX-License-Identifier: MIT */
// One-line progress report on standard error: bytes read, percentage when the
// input's size is known, and the rate.  On a terminal the line is redrawn a
// few times a second; otherwise one line is printed per finished input.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace icvconv {

class Progress {
public:
    explicit Progress(bool enabled);

    // size < 0: unknown.  0 counts as unknown too: /proc files report it
    // whatever they hold.
    void start(const std::string &name, int64_t size);
    void advance(uint64_t bytes);
    void finish();
    // Ends a redrawn line early, so that an error message starts on a line
    // of its own.
    void interrupt();

private:
    using Clock = std::chrono::steady_clock;
    void draw(bool final_line);

    bool enabled_;
    bool terminal_;
    std::string name_;
    int64_t size_ = -1;
    uint64_t done_ = 0;
    bool line_open_ = false;
    Clock::time_point started_, last_drawn_;
};

}  // namespace icvconv
