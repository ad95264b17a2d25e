#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (the "fuzz" preset: clang, ASan + UBSan) and runs
# each for a bounded time, starting from its committed seed corpus.  Fails when
# a target finds anything; the input that did it is kept under the build
# directory and named in the output.
#
#   fuzz/run_fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 30.  Environment:
#   ICV_FUZZ_BUILD_DIR  build directory (default: build/fuzz, the preset's)
#   ICV_FUZZ_PARALLEL   how many targets run at once (default 1)
#   ICV_FUZZ_JOBS       build parallelism (default 2)
#   ICV_FUZZ_MAX_LEN    longest input libFuzzer makes (default 1024)
# Inputs that a run finds worth keeping go to <build>/fuzz-corpus/<target>,
# which later runs start from too; the committed corpora are only read.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
all_targets=(gb18030_iconv gb18030_iconvstr dense_wchar ucs4be_iconv pair_loops gbk_utf8_iconv utf8_gbk_iconv)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
build=${ICV_FUZZ_BUILD_DIR:-$root/build/fuzz}
parallel=${ICV_FUZZ_PARALLEL:-1}
max_len=${ICV_FUZZ_MAX_LEN:-1024}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${ICV_FUZZ_JOBS:-2}" --target "${targets[@]/%/_fuzzer}"

dict_for() {
    case $1 in
    ucs4be_iconv | dense_wchar) echo "$root/fuzz/dict/ucs4be.dict" ;;
    *) echo "$root/fuzz/dict/gb18030.dict" ;;
    esac
}

run_one() {
    local t=$1 work="$build/fuzz-corpus/$1" artifacts="$build/fuzz-artifacts/$1/" log="$build/fuzz-logs/$1.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    if "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -dict="$(dict_for "$t")" \
        -artifact_prefix="$artifacts" "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        echo "fuzz $t: ${runs:-?} executions in ${seconds}s, nothing found"
    else
        echo "fuzz $t: FOUND A FAILURE (log $log)" >&2
        grep -A8 -m1 -E '^\*\*\*|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' "$log" >&2 || tail -30 "$log" >&2
        ls "$artifacts" >&2
        return 1
    fi
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    names+=("$t")
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
        names=("${names[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
