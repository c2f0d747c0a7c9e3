#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package: the programs for the prefix /usr, without the tests, with
# Debian's hardening flags when dpkg-buildflags is there, made into a .deb by CPack. The
# package lands in the build directory (build/deb unless one is given); extra configure
# options can be given in TALV_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/deb}
if command -v dpkg-buildflags >/dev/null; then
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  export CXXFLAGS LDFLAGS
fi
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
  ${TALV_CMAKE_ARGS:-}
cmake --build "$build"
(cd "$build" && cpack -G DEB)
