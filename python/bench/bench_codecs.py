#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The package's codecs against Python's own gb18030 codec, on real text.

    python3 python/bench/bench_codecs.py [--corpus DIR] [--rounds N] [--min-time S]

Text: the files *.gb18030 of DIR (scripts/make-bench-corpus.sh build/corpus
writes them from Debian's Chinese manual pages), else the manual pages read
here.  Each round times every codec once on each job, in a fresh random
order, so that the codecs share the machine's state; a figure is the median
over the rounds, with the smallest and largest in brackets.  "x python" is
the per-round ratio of Python's time to the codec's (above 1: faster than
Python's).  Python's gb18030 is the 2000 edition with a mapping of the
characters beyond U+FFFF; the text has none, nor private-use characters, so
that every codec gives the same result.
"""

import argparse
import codecs
import glob
import gzip
import io
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import icv  # noqa: E402  (the package beside this script unless installed)

CODECS = ["gb18030", "icv-gb18030", "gb18030-2022"]
MAN_DIR = "/usr/share/man/zh_CN"


def corpus(directory):
    found = {}
    for path in sorted(glob.glob(os.path.join(directory or "", "*.gb18030"))):
        with open(path, "rb") as f:
            found[os.path.basename(path)] = f.read()
    if found:
        return found
    pages = []
    for path in sorted(glob.glob(os.path.join(MAN_DIR, "man*", "*.gz"))):
        with gzip.open(path) as f:
            pages.append(f.read().decode("utf-8", errors="ignore"))
    moved = set(range(0xFE10, 0xFE1A)) | set(range(0x9FB4, 0x9FBC)) | {0x1E3F}
    text = "".join(c for c in "".join(pages)
                   if ord(c) <= 0xFFFF and not 0xE000 <= ord(c) <= 0xF8FF and ord(c) not in moved)
    if not text:
        sys.exit("no text: run scripts/make-bench-corpus.sh build/corpus, or install manpages-zh")
    return {"zh_man (read here)": text.encode("gb18030")}


def jobs(data, text):
    """name -> function of a codec name."""
    return {
        "decode": lambda name: data.decode(name),
        "encode": lambda name: text.encode(name),
        "read file": lambda name: io.TextIOWrapper(io.BytesIO(data), encoding=name).read(),
    }


def timed(fn, name, min_time):
    """Seconds per call, over as many calls as take min_time."""
    calls, start = 0, time.perf_counter()
    while True:
        fn(name)
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_time:
            return elapsed / calls


def spread(values, fmt):
    return (fmt + " [" + fmt + "-" + fmt + "]") % (statistics.median(values), min(values),
                                                 max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--corpus", default=os.path.join(HERE, "..", "..", "build", "corpus"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--min-time", type=float, default=0.2)
    args = parser.parse_args()

    print("icv %s (%s), libicv %s, Python %s" % (icv.__version__, os.path.dirname(icv.__file__),
                                              icv.library_version(), sys.version.split()[0]))
    rng = random.Random(1)
    for label, data in corpus(args.corpus).items():
        text = data.decode("gb18030")
        for name in CODECS:  # all give the same
            assert data.decode(name) == text and text.encode(name) == data, name
        print("\n%s: %d bytes, %d characters" % (label, len(data), len(text)))
        print("%-10s %-14s %-26s %s" % ("job", "codec", "MB/s of GB18030", "x python"))
        for job, fn in jobs(data, text).items():
            seconds = {name: [] for name in CODECS}
            for _ in range(args.rounds):
                order = CODECS[:]
                rng.shuffle(order)
                for name in order:
                    seconds[name].append(timed(fn, name, args.min_time))
            for name in CODECS:
                speed = [len(data) / s / 1e6 for s in seconds[name]]
                ratio = [p / s for p, s in zip(seconds["gb18030"], seconds[name])]
                print("%-10s %-14s %-26s %s" % (job, name, spread(speed, "%.0f"),
                                               spread(ratio, "%.2f") if name != "gb18030" else ""))


if __name__ == "__main__":
    main()
