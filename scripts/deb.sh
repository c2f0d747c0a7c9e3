#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the deb preset (the programs for the prefix /usr, the games
# in /usr/games, talvconv in /usr/bin, without the tests), with all of Debian's hardening
# flags when dpkg-buildflags is there (bindnow included), made into a .deb by CPack. The
# package lands in the build directory (build/deb unless one is given); extra configure
# options can be given in TALV_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/deb}
# The flags are given on the command line, not through the environment, which CMake reads
# only into a new cache.
flags=()
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  flags=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
         "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
fi
# shellcheck disable=SC2086
cmake --preset deb -B "$build" "${flags[@]}" ${TALV_CMAKE_ARGS:-}
cmake --build "$build"
(cd "$build" && cpack -G DEB)
