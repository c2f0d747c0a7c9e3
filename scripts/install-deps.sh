#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing need, when any is missing.
# The README's commands run this first, so a new Debian machine needs no other set-up:
#   scripts/install-deps.sh          what the tests need (scripts/test.sh)
#   scripts/install-deps.sh --user   only what the build for users needs: the compiler, CMake,
#                                    Ninja and ncurses (scripts/quiz.sh, scripts/edit.sh)
#   scripts/install-deps.sh --fuzz   the tests' packages and clang with its libFuzzer runtime,
#                                    for the fuzz targets (scripts/fuzz.sh)
#   scripts/install-deps.sh --screenshots   the user build's packages and the X server, terminal
#                                    and tools that take the README's pictures
#                                    (scripts/screenshots.sh); not among the tests' packages
set -euo pipefail

user_packages=(cmake ninja-build g++ libncurses-dev)
test_packages=(pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux util-linux)
# libfaketime moves the programs' clock for the tests of practice by the calendar.
test_packages+=(faketime)
# The tests of the manual pages and of the Debian package (debhelper, dpkg-dev and
# build-essential build it, as debian/control asks; binutils: readelf reads its programs;
# python3-debian reads its copyright file); git, through which the checks of the whole tree
# list its files.
test_packages+=(mandoc groff-base man-db dpkg-dev debhelper build-essential lintian binutils python3-debian git)
case "${1:-}" in
  --user) packages=("${user_packages[@]}") ;;
  "") packages=("${user_packages[@]}" "${test_packages[@]}") ;;
  --fuzz) packages=("${user_packages[@]}" "${test_packages[@]}" clang libclang-rt-dev) ;;
  --screenshots) packages=("${user_packages[@]}" xvfb xterm x11-apps xdotool netpbm fonts-dejavu-core) ;;
  *) echo "install-deps: unknown argument '$1' (--user, --fuzz, --screenshots or none)" >&2; exit 2 ;;
esac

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
# Only what the packages need: the packages they merely recommend (documentation, fonts, GnuPG,
# Perl modules) build and run nothing here.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
