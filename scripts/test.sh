#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test. An optional argument names the CMake preset (dev, asan,
# release); extra configure options can be given in TALV_CMAKE_ARGS.
# The tests run with a TMPDIR of their own, which must be empty again when they end: every
# test removes what it made there (a failed test keeps its directory for a look).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
preset=${1:-dev}
# shellcheck disable=SC2086
cmake --preset "$preset" ${TALV_CMAKE_ARGS:-}
cmake --build --preset "$preset"
tests_tmp=$(mktemp -d "${TMPDIR:-/tmp}/talv-ctest-$preset.XXXXXX")
if ! TMPDIR=$tests_tmp ctest --preset "$preset"; then
  echo "test.sh: tests failed; what they left is in $tests_tmp" >&2
  exit 1
fi
if [ -n "$(ls -A "$tests_tmp")" ]; then
  echo "test.sh: the tests left these in TMPDIR ($tests_tmp):" >&2
  ls -A "$tests_tmp" >&2
  exit 1
fi
rmdir "$tests_tmp"
