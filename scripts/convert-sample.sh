#!/bin/sh
# Builds the module and the command-line converter, converts the bundled
# GB18030 sample to UCS-4BE, shows the first bytes, and converts the result
# back to check that it reproduces the sample exactly.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target icvconv gb18030_to_ucs4be ucs4be_to_gb18030 >/dev/null

icvconv=build/default/icvconv/icvconv
sample=samples/sample.gb18030.txt
out=build/default/sample.ucs4be
"$icvconv" -f GB18030 -t UCS-4BE -o "$out" "$sample"
echo "$sample: $(wc -c <"$sample") bytes of GB18030 -> $out: $(wc -c <"$out") bytes of UCS-4BE"
xxd "$out" | head -n 8
"$icvconv" -f UCS-4BE -t GB18030 "$out" | cmp - "$sample" && echo "round trip: identical to the sample"
