#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing need, when any is missing.
# Both README commands run this first, so a new Debian machine needs no other set-up.
# With --fuzz, also clang and its libFuzzer runtime, for the fuzz targets (scripts/fuzz.sh).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev tmux util-linux)
# The tests of the manual pages and of the Debian package (binutils: readelf reads its programs).
packages+=(mandoc groff-base man-db dpkg-dev lintian binutils)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
