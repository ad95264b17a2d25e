#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Leak check of the modules' open/convert/flush/close and one-shot paths, at a
# scale that ctest does not run (ctest runs 10,000 cycles).
#
#   fuzz/leak_check.sh [CYCLES]      (default 1,000,000)
#
# 1. The ordinary build, with the heap wrappers of tests/alloc_failure_test.cpp:
#    the count of live heap blocks must come back to where it started, and the
#    peak resident size must not grow with the number of cycles.
# 2. The asan preset's build: LeakSanitizer checks at exit.
# 3. valgrind --leak-check=full on the ordinary build, a tenth of the cycles.
#
# Environment: ICV_LEAK_DEFAULT_DIR, ICV_LEAK_ASAN_DIR (build directories,
# default build/default and build/asan, configured from the presets when they
# are missing), ICV_LEAK_JOBS (build parallelism, default 2).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cycles=${1:-1000000}
default_dir=${ICV_LEAK_DEFAULT_DIR:-$root/build/default}
asan_dir=${ICV_LEAK_ASAN_DIR:-$root/build/asan}
jobs=${ICV_LEAK_JOBS:-2}
filter='--gtest_filter=Leaks.*'

build() {  # preset dir
    [ -f "$2/CMakeCache.txt" ] || cmake --preset "$1" -S "$root" -B "$2" >/dev/null
    cmake --build "$2" -j "$jobs" --target alloc_failure_test gb18030_to_ucs4be ucs4be_to_gb18030 >/dev/null
}

peak_kb() {  # cycles binary
    local out
    out=$( { ICV_ALLOC_CYCLES=$1 /usr/bin/time -f 'peak_kb=%M' "$2" "$filter" >/dev/null; } 2>&1)
    sed -n 's/^peak_kb=//p' <<<"$out"
}

build default "$default_dir"
test_bin=$default_dir/tests/alloc_failure_test
echo "leak check: $cycles cycles, counted heap"
ICV_ALLOC_CYCLES=$cycles "$test_bin" "$filter" >/dev/null

if [ -x /usr/bin/time ]; then
    small=$(peak_kb 10000 "$test_bin")
    large=$(peak_kb "$cycles" "$test_bin")
    echo "leak check: peak resident size $small kB after 10000 cycles, $large kB after $cycles"
    if [ $((large - small)) -gt 1024 ]; then
        echo "leak check: resident size grew by $((large - small)) kB" >&2
        exit 1
    fi
fi

build asan "$asan_dir"
echo "leak check: $cycles cycles under LeakSanitizer"
ICV_ALLOC_CYCLES=$cycles ASAN_OPTIONS=detect_leaks=1 "$asan_dir/tests/alloc_failure_test" "$filter" >/dev/null

if command -v valgrind >/dev/null; then
    echo "leak check: $((cycles / 10)) cycles under valgrind"
    ICV_ALLOC_CYCLES=$((cycles / 10)) valgrind -q --leak-check=full --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1 "$test_bin" "$filter" >/dev/null
fi
echo "leak check: clean"
