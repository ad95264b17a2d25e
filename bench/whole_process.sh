#!/bin/sh
# SPDX-License-Identifier: MIT
# Whole-process timings of icvconv against the C library's iconv(1), with
# hyperfine: the same conversion by each program in alternating blocks of
# runs, so that both see the same stretch of a machine whose speed drifts.
# Prints a Markdown table: the median over all runs of each program, the
# lowest and highest block median, and the ratio iconv(1) / icvconv per block
# (above 1: icvconv is faster).
#
#   bench/whole_process.sh [BUILD_DIR [CORPUS_DIR]]    (defaults build/default, build/corpus)
#   ICV_WHOLE_BLOCKS=N  blocks of runs per program (default 5)
#   ICV_WHOLE_QUICK=1   two short blocks, a smoke test of the script
#
# Inputs, made from the corpus (scripts/make-bench-corpus.sh) into CORPUS_DIR:
#   zh_man_96m.gb18030   zh_man repeated to 96 MiB, cut at a character (text
#                        that both editions and the C library map alike)
#   zh_man_7k5.gb18030   the first 7.5 KB of zh_man, for the start-up
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/default}
corpus=${2:-build/corpus}
blocks=${ICV_WHOLE_BLOCKS:-5}
icvconv=$build/icvconv/icvconv
[ -x "$icvconv" ] || { echo "no $icvconv: build first" >&2; exit 1; }
[ -f "$corpus/zh_man.gb18030" ] || scripts/make-bench-corpus.sh "$corpus" >/dev/null
if ! command -v hyperfine >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq hyperfine >/dev/null
fi

python3 - "$corpus" <<'PY'
import os, sys

corpus = sys.argv[1]

def cut(data, n):
    """The longest prefix of at most n bytes that ends at a character."""
    i = 0
    while i < min(n, len(data)):
        w = 1 if data[i] < 0x80 else 4 if 0x30 <= data[i + 1] <= 0x39 else 2
        if i + w > n:
            break
        i += w
    return data[:i]

def make(name, source, size):
    path = os.path.join(corpus, name)
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    with open(os.path.join(corpus, source), "rb") as f:
        text = f.read()
    data = text * (size // len(text) + 1) if size > len(text) else text
    with open(path, "wb") as f:
        f.write(cut(data, size))

make("zh_man_96m.gb18030", "zh_man.gb18030", 96 << 20)
make("zh_man_7k5.gb18030", "zh_man.gb18030", 7500)
PY

big=$corpus/zh_man_96m.gb18030
small=$corpus/zh_man_7k5.gb18030
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One comparison: NAME RUNS_PER_BLOCK WARMUP ICVCONV_ARGS... -- ICONV_ARGS...
compare() {
    name=$1 runs=$2 warmup=$3
    shift 3
    a="" b="" seen=""
    for arg in "$@"; do
        if [ "$arg" = "--" ]; then seen=1; continue; fi
        if [ -z "$seen" ]; then a="$a $arg"; else b="$b $arg"; fi
    done
    n=$blocks
    [ "${ICV_WHOLE_QUICK:-0}" = 1 ] && runs=2
    i=0
    while [ "$i" -lt "$n" ]; do
        # Which program goes first alternates from block to block.
        order="icvconv iconv"
        [ $((i % 2)) = 1 ] && order="iconv icvconv"
        for who in $order; do
            if [ "$who" = icvconv ]; then cmd="$icvconv$a"; else cmd="iconv$b"; fi
            hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
                --export-json "$tmp/$name.$who.$i.json" "$cmd" >/dev/null 2>>"$tmp/hyperfine.log"
        done
        i=$((i + 1))
    done
    python3 - "$tmp" "$name" "$n" "$icvconv$a" "iconv$b" <<'PY'
import json, statistics, sys

tmp, name, n, cmd_a, cmd_b = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]

def times(who, i):
    with open(f"{tmp}/{name}.{who}.{i}.json") as f:
        return json.load(f)["results"][0]["times"]

def shown(cmd):
    """The command with the file and program paths cut to their names."""
    return " ".join(w.rsplit("/", 1)[-1] for w in cmd.split())

def ms(v):
    return f"{v * 1e3:.3g}" if v < 1 else f"{v * 1e3:.0f}"

blocks = {w: [times(w, i) for i in range(n)] for w in ("icvconv", "iconv")}
def summary(w):
    every = [t for b in blocks[w] for t in b]
    meds = [statistics.median(b) for b in blocks[w]]
    return f"{ms(statistics.median(every))} ({ms(min(meds))}-{ms(max(meds))})"
ratios = [statistics.median(b) / statistics.median(a)
          for a, b in zip(blocks["icvconv"], blocks["iconv"])]
runs = sum(len(b) for b in blocks["icvconv"])
print(f"| {name} | `{shown(cmd_a)}` | {summary('icvconv')} | `{shown(cmd_b)}` | "
      f"{summary('iconv')} | {statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f}) "
      f"| {runs} |")
PY
}

[ "${ICV_WHOLE_QUICK:-0}" = 1 ] && blocks=2
echo "Whole process, hyperfine $(hyperfine --version | cut -d' ' -f2), $blocks blocks of runs per program, alternating; ms, median of all runs (lowest-highest block median); output to /dev/null; $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
echo
echo "| what | icvconv | ms | iconv(1) | ms | iconv(1) / icvconv | runs each |"
echo "|---|---|---:|---|---:|---:|---:|"
cat "$big" "$small" >/dev/null # in the page cache before the first run
compare "96 MiB, GB18030-2022 -> UTF-8" 3 0 -f GB18030-2022 -t UTF-8 "$big" -- -f GB18030 -t UTF-8 "$big"
compare "96 MiB, GB18030 -> UTF-8" 3 0 -f GB18030 -t UTF-8 "$big" -- -f GB18030 -t UTF-8 "$big"
compare "7.5 KB, GB18030 -> UTF-8 (start-up)" 40 5 -f GB18030 -t UTF-8 "$small" -- -f GB18030 -t UTF-8 "$small"
