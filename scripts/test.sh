#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds everything and runs the whole test suite: the optimised build, then
# the AddressSanitizer + UndefinedBehaviorSanitizer build, then the
# ThreadSanitizer build.  The ThreadSanitizer preset leaves out the suites that
# compare the kernels and pair loops with the scalar code in one thread
# (CMakePresets.json): they find no races, take half its time, and the other
# presets run them.  `scripts/test.sh default` runs one preset only;
# `ICV_WITH_AARCH64=1 scripts/test.sh aarch64` the aarch64 cross build.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

presets="${*:-default asan tsan}"
for preset in $presets; do
    echo "== $preset ==" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
