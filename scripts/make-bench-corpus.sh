#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the benchmark's real-text corpora at set-up time from text that
# Debian ships, so that no third-party text is kept in the repository.
# Writes into DIR (default build/corpus):
#
#   zh_man.gb18030       every Chinese manual page (package manpages-zh, under
#                        /usr/share/man/zh_CN), concatenated and re-encoded to
#                        GB18030: documentation mixed with ASCII markup,
#                        options and examples
#   zh_chinese.gb18030   only the lines of it that are nearly all Chinese (at
#                        least nine in ten characters outside ASCII)
#   zh_messages.gb18030  the Chinese translations of every message catalogue
#                        installed under /usr/share/locale/zh_CN/LC_MESSAGES
#                        (turned back into text by msgunfmt, package
#                        gettext): short interface messages with format
#                        directives and punctuation, one per line
#
# and for each of the three texts NAME:
#
#   NAME.gb18030-2022    the same text for the 2022 edition: what is left out
#                        of NAME.gb18030 only because the 2000 edition cannot
#                        hold it or maps it elsewhere (characters beyond the
#                        Basic Multilingual Plane, the characters later
#                        editions moved out of the private use area) is kept,
#                        encoded as the C library's GB18030 (the 2022 mapping)
#                        encodes it.  The same bytes as NAME.gb18030 when the
#                        text has none of them, as Debian's texts have not.
#   NAME.gbk             the text less what GBK cannot hold, in GBK
#   NAME.gb2312          the text less what GB2312 cannot hold, in GB2312
#                        (EUC-CN)
#
# Every converter the benchmark compares must give the same output, so each
# file keeps only characters they all map alike: private use characters and
# the characters whose mapping changed between editions are left out, and a
# character stays in a GBK or GB2312 file only where Python's codec and the C
# library's iconv agree on its bytes (and, for GBK, give GB18030's bytes).
set -eu
dir=${1:-build/corpus}
man=/usr/share/man/zh_CN
messages=/usr/share/locale/zh_CN/LC_MESSAGES
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
if [ ! -d "$man" ]; then
    $SUDO apt-get install -y -qq manpages-zh >/dev/null
fi
if ! command -v msgunfmt >/dev/null 2>&1; then
    $SUDO apt-get install -y -qq gettext >/dev/null
fi
mkdir -p "$dir"
python3 - "$man" "$messages" "$dir" <<'PY'
import glob, gzip, hashlib, os, subprocess, sys

man, messages, out = sys.argv[1:4]

# Code points the 2000 edition maps otherwise than the later ones (the 2005
# swap of 0xA8BC, the characters 2022 moved out of the private use area).
MOVED = set(range(0xFE10, 0xFE1A)) | set(range(0x9FB4, 0x9FBC)) | {0x1E3F}


def private_use(u):
    return 0xE000 <= u <= 0xF8FF or u >= 0xF0000


def for_2000(c):
    u = ord(c)
    return u <= 0xFFFF and not private_use(u) and u not in MOVED


def for_2022(c):
    return not private_use(ord(c))


def manual_pages():
    pages = []
    for path in sorted(glob.glob(os.path.join(man, "man*", "*.gz"))):
        with gzip.open(path) as f:
            pages.append(f.read().decode("utf-8", errors="ignore"))
    print(f"{len(pages)} manual pages from {man}")
    return "".join(pages)


def unquote(s):
    """The value of a PO string literal without its quotes: C escapes."""
    simple = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "a": "\a", "b": "\b",
              "f": "\f", "v": "\v"}
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            e = s[i + 1]
            if e in simple:
                out.append(simple[e])
                i += 2
                continue
            if e in "01234567":
                j = i + 1
                while j < len(s) and j < i + 4 and s[j] in "01234567":
                    j += 1
                out.append(chr(int(s[i + 1:j], 8)))
                i = j
                continue
        out.append(s[i])
        i += 1
    return "".join(out)


def translations(po):
    """The msgstr texts of a catalogue (every plural form), less the header."""
    entries, key, parts, msgid = [], None, [], None

    def close():
        nonlocal key, parts, msgid
        if key == "msgid":
            msgid = "".join(parts)
        elif key is not None and key.startswith("msgstr") and msgid != "":
            entries.append("".join(parts))
        key, parts = None, []

    for line in po.splitlines():
        if line.startswith('"'):
            parts.append(unquote(line[1:-1]))
            continue
        close()
        if line.startswith(("msgid ", "msgid_plural ", "msgstr", "msgctxt ")):
            word, _, rest = line.partition(" ")
            key = "msgid" if word == "msgid" else word
            parts = [unquote(rest.strip()[1:-1])]
            if word == "msgid":
                msgid = None
    close()
    return [e for e in entries if e]


def message_catalogues():
    seen, texts = set(), []
    for path in sorted(glob.glob(os.path.join(messages, "*.mo"))):
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).digest()
        if digest in seen:  # the same catalogue under another name
            continue
        seen.add(digest)
        po = subprocess.run(["msgunfmt", path], check=True, capture_output=True).stdout
        texts += [m if m.endswith("\n") else m + "\n"
                  for m in translations(po.decode("utf-8", errors="ignore"))]
    print(f"{len(seen)} message catalogues from {messages}, {len(texts)} translations")
    if len(seen) < 20:
        sys.exit(f"only {len(seen)} zh_CN message catalogues: too few for a corpus")
    return "".join(texts)


def libc_bytes(chars, code):
    """The C library's bytes for each character alone (b"" where it has none)."""
    r = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", code],
                       input="".join(c + "\n" for c in chars).encode(), capture_output=True)
    lines = r.stdout.split(b"\n")[: len(chars)]
    return dict(zip(chars, lines))


def same_in(chars, python_codec, libc_code, also=None):
    """The characters that Python's codec and the C library encode alike."""
    libc = libc_bytes(chars, libc_code)
    kept = set()
    for c in chars:
        try:
            b = c.encode(python_codec)
        except UnicodeEncodeError:
            continue
        if libc.get(c) == b and (also is None or also(c) == b):
            kept.add(c)
    return kept


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    print(f"{out}/{name}: {len(data)} bytes")


texts = {}
texts["zh_man"] = manual_pages()


def chinese(line):
    chars = [c for c in line if not c.isspace()]
    return len(chars) >= 8 and sum(ord(c) >= 0x80 for c in chars) >= 0.9 * len(chars)


texts["zh_chinese"] = "".join(l for l in texts["zh_man"].splitlines(keepends=True) if chinese(l))
texts["zh_messages"] = message_catalogues()

for name, text in texts.items():
    chars = sorted(set(text))
    ascii_ = {c for c in chars if c < "\x80"}
    libc18030 = same_in([c for c in chars if c >= "\x80" and for_2022(c)], "gb18030", "GB18030")
    # 2000: Python (the 2005 mapping) and the C library (2022) agree, and the
    # 2000 edition maps the character as they do.
    k2000 = ascii_ | {c for c in libc18030 if for_2000(c)}
    # 2022: what the C library encodes, where beyond the plane or moved, since
    # Python's codec follows 2005 there.
    libc_all = libc_bytes([c for c in chars if c >= "\x80" and for_2022(c)], "GB18030")
    k2022 = k2000 | {c for c in chars if c >= "\x80" and for_2022(c) and not for_2000(c)
                     and libc_all.get(c)}
    common = "".join(c for c in text if c in k2000)
    write(name + ".gb18030", common.encode("gb18030"))
    wide = "".join(c for c in text if c in k2022)
    if wide == common:
        data = common.encode("gb18030")
    else:
        data = subprocess.run(["iconv", "-f", "UTF-8", "-t", "GB18030"], input=wide.encode(),
                              check=True, capture_output=True).stdout
    write(name + ".gb18030-2022", data)
    for codec, libc_code, also in (("gbk", "GBK", lambda c: c.encode("gb18030")),
                                    ("gb2312", "GB2312", None)):
        kept = ascii_ | same_in([c for c in k2000 if c >= "\x80"], codec, libc_code, also)
        write(f"{name}.{codec}", "".join(c for c in text if c in kept).encode(codec))
PY
