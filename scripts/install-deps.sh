#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build and test tools this project needs, where they are missing
# (Debian packages).  Safe to run again: present packages are left alone.
set -eu

need=""
have() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have cmake || need="$need cmake"
have ninja || need="$need ninja-build"
have g++ || need="$need g++"
have python3 || need="$need python3"
have xxd || need="$need xxd"
have pkg-config || need="$need pkg-config"
# gettext (msgunfmt): the message-catalogue corpus of make-bench-corpus.sh.
have msgunfmt || need="$need gettext"
# manpages-zh: real Chinese text for the GB18030 -> UTF-8 and the GBK and
# GB2312 end-to-end tests.
# lintian and dpkg-dev (dpkg-gensymbols): the checks of the Debian packages.
# python3-*: the Python package's tests, and its install into a virtual
# environment with pip (no package index needed).
for pkg in libgtest-dev libgmock-dev libbenchmark-dev libicu-dev manpages-zh lintian dpkg-dev \
    python3-pytest python3-setuptools python3-wheel python3-venv; do
    have_pkg "$pkg" || need="$need $pkg"
done
# The benchmarks' peers and tools, asked for with ICV_WITH_BENCH=1: encoding_rs
# (built offline from Debian's crate, with cargo), hyperfine for the
# whole-process timings, msgunfmt for the message-catalogue corpus.
if [ "${ICV_WITH_BENCH:-0}" = 1 ]; then
    have cargo || need="$need cargo"
    have hyperfine || need="$need hyperfine"
    have msgunfmt || need="$need gettext"
    have_pkg librust-encoding-rs-dev || need="$need librust-encoding-rs-dev"
fi
if [ "${ICV_WITH_FUZZ:-0}" = 1 ]; then
    have clang++-14 || need="$need clang-14"
    have_pkg libclang-rt-14-dev || need="$need libclang-rt-14-dev"
fi
# The aarch64 cross build (preset aarch64): the cross compiler, qemu-user to
# run its tools and tests, and GoogleTest's sources to build for it.
if [ "${ICV_WITH_AARCH64:-0}" = 1 ]; then
    have aarch64-linux-gnu-g++ || need="$need g++-aarch64-linux-gnu"
    have qemu-aarch64-static || need="$need qemu-user-static"
    have_pkg googletest || need="$need googletest"
fi

[ -z "$need" ] && exit 0
echo "installing:$need" >&2
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
