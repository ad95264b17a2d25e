#!/bin/sh
# Builds the benchmark's real-text corpus from Debian's Chinese manual pages
# (package manpages-zh), at set-up time: no third-party text is kept in the
# repository.  Writes into DIR (default build/corpus):
#
#   zh_man.gb18030      every page under /usr/share/man/zh_CN, concatenated and
#                       re-encoded to GB18030: Chinese documentation mixed
#                       with ASCII markup, options and examples
#   zh_chinese.gb18030  only the lines of it that are nearly all Chinese (at
#                       least nine in ten characters outside ASCII)
#   zh_messages.gb18030 the Chinese message catalogues of the installed
#                       programs (/usr/share/locale/zh_CN/LC_MESSAGES/*.mo)
#                       through msgunfmt: English messages beside their
#                       translations, in the catalogues' own text form
#
# Characters the converters compared map differently by edition (private use,
# and the few that later editions moved out of it) and characters beyond the
# Basic Multilingual Plane are left out, so that every converter gives the
# same output.
set -eu
dir=${1:-build/corpus}
man=/usr/share/man/zh_CN
if [ ! -d "$man" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq manpages-zh >/dev/null
fi
mkdir -p "$dir"
catalogues=/usr/share/locale/zh_CN/LC_MESSAGES
messages="$dir/zh_messages.po"
: > "$messages"
if ! command -v msgunfmt >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq gettext >/dev/null
fi
for mo in "$catalogues"/*.mo; do
    [ -f "$mo" ] && msgunfmt "$mo" >> "$messages" 2>/dev/null || true
done
python3 - "$man" "$dir" <<'PY'
import glob, gzip, os, sys

man, out = sys.argv[1], sys.argv[2]
moved = set(range(0xFE10, 0xFE1A)) | set(range(0x9FB4, 0x9FBC)) | {0x1E3F}

def keep(c):
    u = ord(c)
    return u <= 0xFFFF and not (0xE000 <= u <= 0xF8FF) and u not in moved

pages = []
for path in sorted(glob.glob(os.path.join(man, "man*", "*.gz"))):
    with gzip.open(path) as f:
        text = f.read().decode("utf-8", errors="ignore")
    pages.append("".join(c for c in text if keep(c)))
text = "".join(pages)

def chinese(line):
    chars = [c for c in line if not c.isspace()]
    return len(chars) >= 8 and sum(ord(c) >= 0x80 for c in chars) >= 0.9 * len(chars)

heavy = "".join(l for l in text.splitlines(keepends=True) if chinese(l))
with open(os.path.join(out, "zh_messages.po"), encoding="utf-8", errors="ignore") as f:
    messages = "".join(c for c in f.read() if keep(c))
corpora = [("zh_man", text), ("zh_chinese", heavy)]
if messages:
    corpora.append(("zh_messages", messages))
else:
    print("no zh_CN message catalogues: zh_messages left out")
for name, t in corpora:
    with open(os.path.join(out, name + ".gb18030"), "wb") as f:
        f.write(t.encode("gb18030"))
    print(f"{out}/{name}.gb18030: {len(t.encode('gb18030'))} bytes")
PY
