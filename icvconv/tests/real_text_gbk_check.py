#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""GBK and GB2312 by icvconv on real Chinese text, against the C library's
iconv, byte for byte.

Usage: real_text_gbk_check.py ICVCONV WORK_DIR

The text is the Chinese manual pages of the machine (/usr/share/man/zh_CN,
package manpages-zh), written as GBK, and a quarter of it as EUC-CN, by the
C library's iconv (which drops the characters each cannot hold).  For each:

- icvconv -f GBK -t UTF-8 gives the C library's UTF-8 exactly: the two read
  every code alike (docs/chinese-code-sets.md);
- icvconv -f UTF-8 -t GBK of that text gives the file back;
- GBK -> GB18030-2022 -> GBK through icvconv gives the file back, and the
  GB18030-2022 bytes are Python's gb18030 bytes of the text.

Exits 1 with the first difference.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from real_text_check import MAN_DIR, first_difference, man_text  # noqa: E402


def run(command, data):
    return subprocess.run(command, input=data, capture_output=True, check=True).stdout


def same(what, ours, theirs):
    if ours == theirs:
        return True
    i, a, b = first_difference(ours, theirs)
    print(f"{what}: differ at byte {i}: {a!r} / {b!r}")
    return False


def check(icvconv, name, libc_name, utf8):
    legacy = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", libc_name], input=utf8,
                            capture_output=True).stdout
    text = run(["iconv", "-f", libc_name, "-t", "UTF-8"], legacy)
    print(f"{name}: {len(legacy)} bytes, {len(text.decode('utf-8'))} characters")
    ok = same(f"icvconv -f {name} -t UTF-8 and iconv", run([icvconv, "-f", name, "-t", "UTF-8"], legacy), text)
    ok &= same(f"icvconv -f UTF-8 -t {name} and the file", run([icvconv, "-f", "UTF-8", "-t", name], text), legacy)
    there = run([icvconv, "-f", name, "-t", "GB18030-2022"], legacy)
    ok &= same(f"{name} -> GB18030-2022 -> {name}", run([icvconv, "-f", "GB18030-2022", "-t", name], there), legacy)
    # Python's gb18030 writes the 2000 edition, which has the same codes as
    # the 2022 one for every character of GBK and GB2312.
    ok &= same(f"{name} -> GB18030-2022 and Python's gb18030", there, text.decode("utf-8").encode("gb18030"))
    return ok


def main():
    icvconv, work = sys.argv[1:3]
    os.makedirs(work, exist_ok=True)
    text = man_text()
    if len(text) < 100000:
        print(f"too little text in {MAN_DIR}: install manpages-zh (scripts/install-deps.sh)")
        return 1
    ok = check(icvconv, "GBK", "GBK", text.encode("utf-8"))
    # GB2312 on a quarter: the same characters mostly, in a fraction of the time.
    ok &= check(icvconv, "GB2312", "EUC-CN", text[:len(text) // 4].encode("utf-8"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
