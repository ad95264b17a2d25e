#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the modules and the command-line converter, converts the bundled
# GB18030 sample to UTF-8 and shows its first lines, then to UCS-4BE with the
# first bytes, and converts both back to check that they reproduce the sample
# exactly.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target icvconv gb18030_to_ucs4be ucs4be_to_gb18030 \
    gb18030_to_utf8 utf8_to_gb18030 >/dev/null

icvconv=build/default/icvconv/icvconv
sample=samples/sample.gb18030.txt

utf8=build/default/sample.utf8
"$icvconv" -t UTF-8 -o "$utf8" "$sample"
echo "$sample: $(wc -c <"$sample") bytes of GB18030 -> $utf8: $(wc -c <"$utf8") bytes of UTF-8"
head -n 3 "$utf8"
"$icvconv" -f UTF-8 -t GB18030 "$utf8" | cmp - "$sample" && echo "round trip from UTF-8: identical to the sample"

out=build/default/sample.ucs4be
"$icvconv" -f GB18030 -t UCS-4BE -o "$out" "$sample"
echo "$sample -> $out: $(wc -c <"$out") bytes of UCS-4BE"
xxd "$out" | head -n 8
"$icvconv" -f UCS-4BE -t GB18030 "$out" | cmp - "$sample" && echo "round trip from UCS-4BE: identical to the sample"
