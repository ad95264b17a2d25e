/* SPDX-License-Identifier: MIT */
// Seeded choices for tests that try many inputs: the same seed gives the same
// inputs, so that a failure can be run again.
#pragma once

#include <cstdint>
#include <random>

namespace icvtest {

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}

    // A number from 0 to n - 1; n > 0.
    uint32_t pick(uint32_t n) { return between(0, n - 1); }
    // A number from lo to hi, both included.
    uint32_t between(uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(engine_);
    }
    // 32 random bits.
    uint32_t bits() { return static_cast<uint32_t>(engine_()); }

private:
    std::mt19937 engine_;
};

}  // namespace icvtest
