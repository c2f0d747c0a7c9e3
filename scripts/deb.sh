#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source package and the package from it with dpkg-buildpackage, unsigned,
# in a clean copy of the tree: the files git knows or would add (all of them outside a git
# work tree, less build/, run/ and .git/), copied into BUILD/talvorine-VERSION, so that
# nothing of an earlier build or of the developer's own build directories goes in. The
# source package (.dsc, .tar.xz), the .deb, its debug symbols' package, the .buildinfo and
# the .changes land in BUILD (build/deb unless one is given). Further dpkg-buildpackage
# options can be given in TALV_DPKG_ARGS; DEB_BUILD_OPTIONS is read as dpkg-buildpackage
# reads it (nocheck, parallel=N, noopt...).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/deb}")
version=$(dpkg-parsechangelog -S Version)
tree=$build/talvorine-$version
rm -rf "$tree"
mkdir -p "$tree"
cmake -DSOURCE="$PWD" -DDESTINATION="$tree" -P scripts/copy_tree.cmake
# shellcheck disable=SC2086
(cd "$tree" && dpkg-buildpackage -us -uc ${TALV_DPKG_ARGS:-})
